import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { IssueStatus } from '../../core/enums';
import type { Issue } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { TRACK_EVENT, type TrackDetail } from '../../core/track';
import { CompanionHostProvider, type CompanionHost } from '../../shared/CompanionHost';
import { IssueDetail, type IssueDetailProps } from './IssueDetail';

const issue = (over: Partial<Issue> = {}): Issue => ({
  id: 'iss_7',
  projectId: 'p1',
  title: 'Checkout times out',
  description: 'Under load',
  type: 'TECHNICAL',
  severity: 'HIGH',
  status: 'INVESTIGATING',
  reportedAt: new Date(Date.now() - 3 * 86_400_000).toISOString(),
  targetResolutionAt: null,
  resolvedAt: null,
  resolution: null,
  updateRevision: 4,
  reporter: null,
  owner: null,
  linkedTaskId: null,
  linkedRiskId: null,
  linkedCrId: null,
  projectName: 'Website',
  ...over,
});

function fakeClient(shown: Issue, over: Partial<Record<keyof ServiceClient, unknown>> = {}) {
  return {
    getIssue: vi.fn(async () => shown),
    listComments: vi.fn(async () => []),
    getProjectMembers: vi.fn(async () => []),
    listIssueAttachments: vi.fn(async () => []),
    updateIssue: vi.fn(async () => shown),
    resolveIssue: vi.fn(async () => shown),
    createComment: vi.fn(),
    uploadIssueAttachment: vi.fn(),
    deleteIssueAttachment: vi.fn(),
    downloadIssueAttachment: vi.fn(),
    ...over,
  };
}

const host: CompanionHost = {
  openExternal: vi.fn(),
  copyText: vi.fn(async () => {}),
  appBaseUrl: 'https://app.brevora.test',
  hasHardwareKeyboard: true,
  nativeDatePicker: true,
};

let events: TrackDetail[];
const onTrack = (e: Event) => events.push((e as CustomEvent<TrackDetail>).detail);
beforeEach(() => {
  events = [];
  window.addEventListener(TRACK_EVENT, onTrack);
});
afterEach(() => window.removeEventListener(TRACK_EVENT, onTrack));

function renderDetail(
  client: ReturnType<typeof fakeClient>,
  props: Partial<IssueDetailProps> = {},
) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <CompanionHostProvider host={host}>
        <IssueDetail
          issueId="iss_7"
          orgId="org1"
          client={client as unknown as ServiceClient}
          readOnly={false}
          onBack={vi.fn()}
          {...props}
        />
      </CompanionHostProvider>
    </QueryClientProvider>,
  );
  return client;
}

const moveButtons = () =>
  screen.queryByRole('region', { name: 'Move to' })
    ? Array.from(
        screen.getByRole('region', { name: 'Move to' }).querySelectorAll('button'),
        (b) => b.textContent,
      )
    : null;

describe('issue detail', () => {
  it.each<[IssueStatus, string[] | null]>([
    ['RESOLVED', ['Closed', 'Investigating']],
    ['OPEN', ['Investigating', 'Deferred', "Won't fix"]],
    ['CLOSED', null],
    ['WONT_FIX', null],
  ])('from %s offers %j', async (status, buttons) => {
    renderDetail(fakeClient(issue({ status })));
    await screen.findByRole('textbox', { name: 'Issue title' });
    expect(moveButtons()).toEqual(buttons);
  });

  it('moves along a transition with the revision last loaded', async () => {
    const client = renderDetail(fakeClient(issue({ status: 'RESOLVED' })));
    await userEvent.click(await screen.findByRole('button', { name: 'Closed' }));
    expect(client.updateIssue).toHaveBeenCalledWith('iss_7', { status: 'CLOSED' }, 4);
    await waitFor(() =>
      expect(events).toContainEqual(
        expect.objectContaining({ event: 'issue_status_changed', props: { via: 'transition' } }),
      ),
    );
  });

  it('resolves only with a note that is not blank', async () => {
    const client = renderDetail(fakeClient(issue()));
    await userEvent.click(await screen.findByRole('button', { name: 'Resolved' }));
    const note = screen.getByRole('textbox', { name: 'How was this resolved?' });
    expect(note).toHaveFocus();
    expect(note).toHaveAttribute('placeholder', 'Add a short note (required)…');
    const resolve = screen.getByRole('button', { name: 'Resolve' });
    expect(resolve).toBeDisabled();
    await userEvent.type(note, '   ');
    expect(resolve).toBeDisabled();
    await userEvent.type(note, ' Raised the pool size ');
    await userEvent.click(resolve);
    expect(client.resolveIssue).toHaveBeenCalledWith('iss_7', 'Raised the pool size', 'RESOLVED');
  });

  it("shows the service's refusal of a stale edit and keeps what was typed", async () => {
    const client = fakeClient(issue(), {
      updateIssue: vi.fn(async () => {
        throw httpError(
          409,
          JSON.stringify({ error: 'Someone else changed this issue. Reload it and try again.' }),
        );
      }),
    });
    renderDetail(client);
    const description = await screen.findByRole('textbox', { name: 'Issue description' });
    await userEvent.type(description, ' at noon');
    await userEvent.tab();
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Someone else changed this issue. Reload it and try again.',
    );
    expect(client.updateIssue).toHaveBeenCalledWith(
      'iss_7',
      { description: 'Under load at noon' },
      4,
    );
    expect(description).toHaveValue('Under load at noon');
  });

  it("follows a teammate's newer title after saving its own, and leaving saves nothing more", async () => {
    const getIssue = vi.fn(async () => issue());
    // The refetch after the save already carries a teammate's later rename.
    const updateIssue = vi.fn(async () => {
      getIssue.mockResolvedValue(issue({ title: 'Renamed by Sam', updateRevision: 6 }));
      return issue();
    });
    renderDetail(fakeClient(issue(), { getIssue, updateIssue }));
    const title = await screen.findByRole('textbox', { name: 'Issue title' });
    await userEvent.clear(title);
    await userEvent.type(title, 'Mine{Enter}');
    await waitFor(() => expect(title).toHaveValue('Renamed by Sam'));
    title.focus();
    await userEvent.tab();
    expect(updateIssue).toHaveBeenCalledTimes(1);
  });

  it('restores an emptied title without a request', async () => {
    const client = renderDetail(fakeClient(issue()));
    const title = await screen.findByRole('textbox', { name: 'Issue title' });
    await userEvent.clear(title);
    await userEvent.tab();
    expect(title).toHaveValue('Checkout times out');
    expect(client.updateIssue).not.toHaveBeenCalled();
  });

  it('says when the issue cannot be loaded, with a way back', async () => {
    const onBack = vi.fn();
    renderDetail(
      fakeClient(issue(), { getIssue: vi.fn(async () => Promise.reject(new Error('x'))) }),
      {
        onBack,
      },
    );
    expect(await screen.findByText("Couldn't load this issue.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(onBack).toHaveBeenCalled();
  });

  it('is read-only offline: chips instead of selectors, no moves, no new comment', async () => {
    const client = renderDetail(fakeClient(issue()), { readOnly: true });
    expect(await screen.findByRole('heading', { name: 'Checkout times out' })).toBeInTheDocument();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.getByText('High')).toBeInTheDocument();
    expect(moveButtons()).toBeNull();
    expect(screen.queryByRole('textbox', { name: 'Add a comment' })).toBeNull();
    expect(client.listComments).not.toHaveBeenCalled();
  });

  it('copies the web link and says so', async () => {
    renderDetail(fakeClient(issue()));
    await userEvent.click(await screen.findByRole('button', { name: 'Copy link' }));
    expect(host.copyText).toHaveBeenCalledWith(
      'https://app.brevora.test/projects/p1?view=issues&issue=iss_7',
    );
    expect(await screen.findByRole('button', { name: 'Link copied' })).toHaveAttribute(
      'title',
      'Copied',
    );
    expect(events.map((e) => e.event)).toContain('issue_detail_opened');
  });
});
