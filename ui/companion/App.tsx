import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { lazy, Suspense } from 'react';
import type { CompanionHost } from '../shared/CompanionHost';
import { CompanionHostProvider } from '../shared/CompanionHost';
import { RootGate } from './RootGate';
import { CrashBoundary } from './crashScreen/CrashBoundary';
import { RenderErrorTrigger } from './crashScreen/RenderErrorTrigger';
import type { WindowKind } from './windowKind';

// Each window loads only its own views beyond the shared core.
const QuickAddWindow = lazy(() =>
  import('./quickAdd/QuickAddWindow').then(({ QuickAddWindow }) => ({ default: QuickAddWindow })),
);

/** One query cache per main window: no retries and no refetch on focus unless a query asks. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false, networkMode: 'always' },
      mutations: { retry: false, networkMode: 'always' },
    },
  });
}

export function App({
  kind,
  host,
  queryClient,
}: {
  kind: WindowKind;
  host: CompanionHost;
  queryClient: QueryClient;
}) {
  return (
    <CrashBoundary compact={kind === 'quickadd'}>
      <RenderErrorTrigger />
      <CompanionHostProvider host={host}>
        {kind === 'quickadd' ? (
          <Suspense>
            <QuickAddWindow />
          </Suspense>
        ) : (
          <QueryClientProvider client={queryClient}>
            <RootGate />
          </QueryClientProvider>
        )}
      </CompanionHostProvider>
    </CrashBoundary>
  );
}
