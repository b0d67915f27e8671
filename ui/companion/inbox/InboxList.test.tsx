import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import type { CompanionNotification } from '../../core/records';
import { InboxList, type InboxListProps } from './InboxList';

const NOW = Date.parse('2026-03-11T12:00:00Z');

function note(id: string, over: Partial<CompanionNotification> = {}): CompanionNotification {
  return {
    id,
    type: 'COMMENT_ADDED',
    title: `Note ${id}`,
    body: null,
    read: false,
    createdAt: new Date(NOW - 5 * 60_000).toISOString(),
    kind: null,
    taskId: null,
    issueId: null,
    projectId: null,
    projectName: null,
    ...over,
  };
}

function renderList(props: Partial<InboxListProps> = {}) {
  const all: InboxListProps = {
    notifications: [],
    loading: false,
    errorText: null,
    onOpen: vi.fn(),
    ...props,
  };
  render(<InboxList {...all} />);
  return all;
}

beforeEach(() => setClock(() => NOW));
afterEach(() => setClock(null));

describe('inbox list', () => {
  it.each<[string, Partial<InboxListProps>, string]>([
    ['loading', { loading: true }, 'Loading…'],
    [
      'failed',
      { errorText: 'Could not load your inbox: the service is down.' },
      'Could not load your inbox: the service is down.',
    ],
    ['empty', {}, 'No mentions, comments or assignments yet.'],
  ])('%s: says so', (_state, props, text) => {
    renderList(props);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('list')).toBeNull();
  });

  it('shows each row with its unread mark, kind pill, body, project and time, in feed order', () => {
    renderList({
      notifications: [
        note('n1', {
          kind: 'mention',
          title: 'Ann mentioned you',
          body: 'Can you check?',
          projectName: 'Website relaunch',
        }),
        note('n2', { type: 'TASK_OVERDUE', title: 'Invoice run is overdue', read: true }),
        note('n3', { type: 'TASK_ASSIGNED', kind: 'comment', title: 'A comment' }),
        note('n4', { type: 'TASK_ASSIGNED', title: 'Assigned to you' }),
        note('n5', { type: 'SOMETHING_NEW', title: 'Misc' }),
      ],
    });
    const rows = within(screen.getByRole('list', { name: 'Notifications' })).getAllByRole('button');
    expect(rows.map((r) => r.querySelector('.inbox-pill')!.textContent)).toEqual([
      'Mention',
      'Overdue',
      'Comment',
      'Assigned',
      'Update',
    ]);
    const [first, second] = rows;
    expect(within(first!).getByText('Unread')).toBeInTheDocument();
    expect(first).toHaveTextContent('Can you check?');
    expect(within(first!).getByTitle('Website relaunch')).toHaveTextContent('Website relaunch');
    expect(first).toHaveTextContent('·');
    expect(first).toHaveTextContent('5m ago');
    expect(within(second!).queryByText('Unread')).toBeNull();
    expect(second).not.toHaveTextContent('·');
    expect(second).not.toHaveClass('inbox-row-unread');
  });

  it('hands a clicked row to the window, by mouse and keyboard', async () => {
    const n = note('n1', { title: 'Ann mentioned you' });
    const props = renderList({ notifications: [n] });
    await userEvent.click(screen.getByRole('button', { name: /Ann mentioned you/ }));
    await userEvent.keyboard('{Enter}');
    expect(props.onOpen).toHaveBeenCalledTimes(2);
    expect(props.onOpen).toHaveBeenCalledWith(n);
  });
});
