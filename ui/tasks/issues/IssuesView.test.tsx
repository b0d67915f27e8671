import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { OPEN_ISSUE_STATUSES } from '../../core/enums';
import type { Issue } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { IssuesView, type IssuesViewProps } from './IssuesView';

const issue = (id: string, over: Partial<Issue> = {}): Issue => ({
  id,
  projectId: 'p1',
  title: `Issue ${id}`,
  description: null,
  type: 'TECHNICAL',
  severity: 'MEDIUM',
  status: 'OPEN',
  reportedAt: new Date(Date.now() - 86_400_000).toISOString(),
  targetResolutionAt: null,
  resolvedAt: null,
  resolution: null,
  updateRevision: 1,
  reporter: { id: 'u1', name: 'Dana Whitfield', avatar: null, isAgentPersona: false },
  owner: null,
  linkedTaskId: null,
  linkedRiskId: null,
  linkedCrId: null,
  projectName: 'Website',
  ...over,
});

function renderView(
  listIssues: (filters: unknown, limit: number) => Promise<{ issues: Issue[]; total: number }>,
  over: Partial<IssuesViewProps> = {},
) {
  const writeSettings = vi.fn();
  const props: IssuesViewProps = {
    orgId: 'org1',
    userId: 'u1',
    client: { listIssues: vi.fn(listIssues) } as unknown as ServiceClient,
    projects: [],
    offline: false,
    settings: {
      issueStatusFilter: [...OPEN_ISSUE_STATUSES],
      issueProjectFilter: null,
      issueOwnerScope: 'all',
    },
    writeSettings,
    onOpen: vi.fn(),
    onLog: vi.fn(),
    ...over,
  };
  render(
    <QueryClientProvider
      client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}
    >
      <IssuesView {...props} />
    </QueryClientProvider>,
  );
  return props;
}

describe('issues list', () => {
  it('hides a resolved issue by default and counts it under Resolved', async () => {
    const props = renderView(async () => ({
      issues: [issue('a'), issue('b', { status: 'RESOLVED', title: 'Fixed already' })],
      total: 2,
    }));
    const row = await screen.findByRole('button', { name: /Issue a/ });
    expect(row).toHaveTextContent('Website · Dana Whitfield');
    expect(screen.queryByText('Fixed already')).toBeNull();
    expect(screen.getByLabelText('1 issues shown')).toHaveTextContent('1 of 2');
    await userEvent.click(screen.getByRole('button', { name: /^Filter issues by status: / }));
    const menu = screen.getByRole('group', { name: 'Filter issues by status' });
    expect(within(menu).getByText('Resolved').closest('label')).toHaveTextContent('1');
    await userEvent.click(row);
    expect(props.onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: 'a' }));
  });

  it('resets a stored project with no loaded issue to all once the list loads', async () => {
    const props = renderView(async () => ({ issues: [issue('a')], total: 1 }), {
      settings: {
        issueStatusFilter: [...OPEN_ISSUE_STATUSES],
        issueProjectFilter: 'p_gone',
        issueOwnerScope: 'all',
      },
    });
    await screen.findByRole('button', { name: /Issue a/ });
    await waitFor(() =>
      expect(props.writeSettings).toHaveBeenCalledWith({ issueProjectFilter: null }),
    );
  });

  it.each([
    ['keeps it when the refetch brings its first issue', true, false],
    ['resets it when the refetch still has none', false, true],
  ])(
    'a project filter set over the shown list (a first issue just logged) %s',
    async (_, logged, reset) => {
      let issues = [issue('a')];
      const listIssues = vi.fn(async () => ({ issues, total: issues.length }));
      const writeSettings = vi.fn();
      const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
      const view = (issueProjectFilter: string | null) => (
        <QueryClientProvider client={queryClient}>
          <IssuesView
            orgId="org1"
            userId="u1"
            client={{ listIssues } as unknown as ServiceClient}
            projects={[]}
            offline={false}
            settings={{
              issueStatusFilter: [...OPEN_ISSUE_STATUSES],
              issueProjectFilter,
              issueOwnerScope: 'all',
            }}
            writeSettings={writeSettings}
            onOpen={vi.fn()}
            onLog={vi.fn()}
          />
        </QueryClientProvider>
      );
      const { rerender } = render(view(null));
      await screen.findByRole('button', { name: /Issue a/ });
      // The log form created the issue and marked the lists stale; the main window then sets
      // the filter before the refetch has answered.
      if (logged) issues = [issue('a'), issue('n', { projectId: 'p2', projectName: 'Payroll' })];
      rerender(view('p2'));
      expect(writeSettings).not.toHaveBeenCalled();
      await queryClient.invalidateQueries({ queryKey: ['issues'] });
      await waitFor(() => expect(listIssues).toHaveBeenCalledTimes(2));
      if (reset) {
        await waitFor(() =>
          expect(writeSettings).toHaveBeenCalledWith({ issueProjectFilter: null }),
        );
      } else {
        expect(await screen.findByRole('button', { name: /Issue n/ })).toBeInTheDocument();
        expect(writeSettings).not.toHaveBeenCalled();
      }
    },
  );

  it('loads 500 more, to a thousand at most', async () => {
    const listIssues = vi.fn(async (_: unknown, limit: number) => ({
      issues: limit === 500 ? [issue('a'), issue('b')] : [issue('a'), issue('b'), issue('c')],
      total: 1400,
    }));
    renderView(listIssues);
    await userEvent.click(await screen.findByRole('button', { name: 'Load more (2 of 1400)' }));
    await waitFor(() => expect(listIssues).toHaveBeenLastCalledWith({}, 1000));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Load more/ })).toBeNull());
  });

  it.each([
    ['a search without matches', 'zzz', 'No issues match "zzz".'],
    ['only closed issues', '', 'No issues with these statuses.'],
  ])('shows the empty text for %s', async (_, search, text) => {
    renderView(async () => ({ issues: [issue('a', { status: 'CLOSED' })], total: 1 }));
    await screen.findByRole('searchbox', { name: 'Search issues' });
    if (search)
      await userEvent.type(screen.getByRole('searchbox', { name: 'Search issues' }), search);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('offline before any load: the clear text and no way to log', () => {
    const props = renderView(async () => ({ issues: [], total: 0 }), { offline: true });
    expect(screen.getByText("No open issues, you're clear.")).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Log an issue' })).toBeNull();
    expect(props.client.listIssues).not.toHaveBeenCalled();
  });
});
