// The platform flag read from the web view's user agent, and the texts that differ by it.

export type Platform = 'macos' | 'windows' | 'linux';

/** "Macintosh" means macOS, "Windows" the Windows texts, anything else Linux (case ignored). */
export function detectPlatform(userAgent: string): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('macintosh')) return 'macos';
  if (ua.includes('windows')) return 'windows';
  return 'linux';
}

/** The platform of the running web view. */
export function currentPlatform(): Platform {
  try {
    return detectPlatform(typeof navigator === 'undefined' ? '' : navigator.userAgent);
  } catch {
    return 'linux';
  }
}

export interface DictationTexts {
  /** Quick-add hint entry, e.g. "Fn Fn: dictate". */
  quickAddHint: string;
  /** Settings view sentence, e.g. "Press Fn twice to dictate.". */
  settingsHint: string;
  /** Key caps and label of the shortcuts help's last entry. */
  keys: readonly string[];
  helpLabel: string;
}

export interface PlatformTexts {
  platform: Platform;
  /** The modifier's key-cap name: "Cmd" or "Ctrl". */
  modKey: string;
  /** Where the app lives: "menu bar" or "tray". */
  trayPlace: string;
  /** Null where the platform has no dictation key to name (Linux). */
  dictation: DictationTexts | null;
  oauthClientName: string;
  launchAtLoginLockedHint: string;
  launchAtLoginHint: string;
  themeNote: string;
  /** Whether the settings view shows the update row. */
  showsUpdateRow: boolean;
  /** An extra About note, or null. */
  updatesNote: string | null;
  /** The update panel's text for an install folder the user cannot write. */
  updatePermissionMessage: string;
  /**
   * Title bar: "mac" (app mark and name, no buttons), "buttons" (own window buttons) or "frame"
   * (none: the system frame already shows the title and the window buttons).
   */
  titleBarStyle: 'mac' | 'buttons' | 'frame';
  titleBarInsetPx: number;
}

const MACOS: PlatformTexts = {
  platform: 'macos',
  modKey: 'Cmd',
  trayPlace: 'menu bar',
  dictation: {
    quickAddHint: 'Fn Fn: dictate',
    settingsHint: 'Press Fn twice to dictate.',
    keys: ['Fn', 'Fn'],
    helpLabel: "Dictate into any box, using macOS' own speech input",
  },
  oauthClientName: 'Brevora Tasks (macOS)',
  launchAtLoginLockedHint:
    'Turned off in System Settings, under General > Login Items. Turn it back on there.',
  launchAtLoginHint: 'Start Brevora Tasks in the menu bar when you log in.',
  themeNote: 'System follows your macOS appearance setting.',
  showsUpdateRow: true,
  updatesNote: null,
  updatePermissionMessage:
    'Brevora Tasks could not replace itself. Move it to your Applications folder, or ask an admin to update it.',
  titleBarStyle: 'mac',
  titleBarInsetPx: 78,
};

const WINDOWS: PlatformTexts = {
  platform: 'windows',
  modKey: 'Ctrl',
  trayPlace: 'tray',
  dictation: {
    quickAddHint: 'Win+H: dictate',
    settingsHint: 'Press Win+H in the box to dictate.',
    keys: ['Win', 'H'],
    helpLabel: "Dictate into any box, using Windows' own speech input",
  },
  oauthClientName: 'Brevora Tasks (Windows)',
  launchAtLoginLockedHint:
    'Turned off in Windows Task Manager, on the Startup apps tab. Turn it back on there.',
  launchAtLoginHint: 'Start Brevora Tasks in the tray when you sign in to Windows.',
  themeNote: 'System follows your Windows light/dark setting.',
  showsUpdateRow: false,
  updatesNote: 'Updates are delivered through the Microsoft Store.',
  updatePermissionMessage: MACOS.updatePermissionMessage,
  titleBarStyle: 'buttons',
  titleBarInsetPx: 12,
};

const LINUX: PlatformTexts = {
  platform: 'linux',
  modKey: 'Ctrl',
  trayPlace: 'tray',
  dictation: null,
  oauthClientName: 'Brevora Tasks (Linux)',
  launchAtLoginLockedHint:
    "Turned off in your desktop's startup applications settings. Turn it back on there.",
  launchAtLoginHint: 'Start Brevora Tasks in the tray when you log in.',
  themeNote: "System follows your desktop's light/dark setting.",
  showsUpdateRow: true,
  updatesNote: null,
  updatePermissionMessage:
    'Brevora Tasks could not replace itself. Reinstall it in a folder you own, or ask an admin to update it.',
  titleBarStyle: 'frame',
  titleBarInsetPx: 12,
};

const TEXTS: Record<Platform, PlatformTexts> = { macos: MACOS, windows: WINDOWS, linux: LINUX };

export function platformTexts(platform: Platform = currentPlatform()): PlatformTexts {
  return TEXTS[platform];
}
