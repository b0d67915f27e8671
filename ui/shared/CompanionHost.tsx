import { createContext, useContext, type ReactNode } from 'react';
import { appConfig } from '../core/config';
import { copyText, openUrl } from '../core/shell/commands';

/** The host services every view asks for instead of calling the shell itself. */
export interface CompanionHost {
  openExternal(url: string): void;
  copyText(text: string): Promise<void>;
  appBaseUrl: string;
  hasHardwareKeyboard: boolean;
  nativeDatePicker: boolean;
}

export function createDesktopHost(): CompanionHost {
  return {
    openExternal: (url) => {
      openUrl(url).catch((err) => console.error('[brevora] open failed', err));
    },
    copyText,
    appBaseUrl: appConfig().webAppOrigin,
    hasHardwareKeyboard: true,
    nativeDatePicker: true,
  };
}

const HostContext = createContext<CompanionHost | null>(null);

export function CompanionHostProvider({
  host,
  children,
}: {
  host: CompanionHost;
  children: ReactNode;
}) {
  return <HostContext.Provider value={host}>{children}</HostContext.Provider>;
}

export function useCompanionHost(): CompanionHost {
  const host = useContext(HostContext);
  if (!host) throw new Error('useCompanionHost: no CompanionHostProvider above this component');
  return host;
}
