// The window's one desktop-notification sender over the shell's notification service.

import {
  createShellNotificationService,
  sendDesktopNotification,
  type DesktopMessage,
} from '../core/desktopNotifications';

export type Notify = (message: DesktopMessage) => Promise<boolean>;

const service = createShellNotificationService();

/** Sends through the shell: permission check, request, show; never throws. */
export const notifyDesktop: Notify = (message) => sendDesktopNotification(service, message);
