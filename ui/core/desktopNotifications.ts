// The one way the app sends a desktop notification: check permission, ask for it when needed,
// show. Every failure is swallowed; nothing is retried and nothing reaches the user.

import { targetText, type NotificationTarget } from './notificationTarget';
import { invoke } from './shell/shell';

export type NotificationPermission = 'default' | 'granted' | 'denied';

export interface DesktopMessage {
  title: string;
  body: string;
  /** Where a click on the notification leads, where the desktop offers clicks. */
  target?: NotificationTarget;
}

/** The shell's notification service as the page sees it. */
export interface NotificationService {
  /** The permission as decided so far. */
  permission(): Promise<NotificationPermission>;
  /** Asks the shell whether permission is granted. */
  isPermissionGranted(): Promise<boolean>;
  /** Asks for permission; the answer is "granted" or something else. */
  requestPermission(): Promise<string>;
  show(message: DesktopMessage): Promise<void>;
}

/** Resolves true when the notification was handed to the service, false otherwise. */
export async function sendDesktopNotification(
  service: NotificationService,
  message: DesktopMessage,
): Promise<boolean> {
  try {
    const current = await service.permission();
    let granted =
      current === 'default' ? await service.isPermissionGranted() : current === 'granted';
    if (!granted) granted = (await service.requestPermission()) === 'granted';
    if (!granted) return false;
    await service.show(message);
    return true;
  } catch {
    return false;
  }
}

const asPermission = (value: unknown): NotificationPermission =>
  value === 'granted' || value === 'denied' ? value : 'default';

/**
 * The shell's service. The page keeps the last answer as its decided permission; until the
 * shell has answered once it is "default", so the first send asks the shell.
 */
export function createShellNotificationService(
  call: <T>(command: string, args?: Record<string, unknown>) => Promise<T> = invoke,
): NotificationService {
  let decided: NotificationPermission = 'default';
  return {
    permission: async () => decided,
    async isPermissionGranted() {
      decided = asPermission(await call<string>('notification.permission'));
      return decided === 'granted';
    },
    async requestPermission() {
      const answer = await call<string>('notification.request_permission');
      decided = asPermission(answer);
      return String(answer);
    },
    async show({ title, body, target }) {
      await call(
        'notification.show',
        target ? { title, body, target: targetText(target) } : { title, body },
      );
    },
  };
}
