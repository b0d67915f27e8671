import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Comment, Person } from '../../core/records';
import { httpError } from '../../core/serviceError';
import { CommentThread, type CommentThreadProps } from './CommentThread';

const person = (id: string, name: string, isAgentPersona = false): Person => ({
  id,
  name,
  email: `${id}@northwind.test`,
  isAgentPersona,
});

const MEMBERS = [
  person('u1', 'Annabel'),
  person('u2', 'Ann Lee'),
  person('u3', 'Dan Brown'),
  person('u4', 'José Ortega'),
  person('a1', 'Atlas', true),
];

const comment = (
  id: string,
  content: string,
  author: Partial<Comment['author']> = {},
): Comment => ({
  id,
  content,
  createdAt: new Date(Date.now() - 5 * 60_000).toISOString(),
  threadKind: null,
  author: {
    id: 'x',
    name: 'Dana Whitfield',
    email: '',
    avatar: null,
    isAgentPersona: false,
    ...author,
  },
});

function renderThread(props: Partial<CommentThreadProps> = {}) {
  const all: CommentThreadProps = {
    comments: [],
    loading: false,
    readOnly: false,
    onPost: vi.fn(async () => {}),
    members: MEMBERS,
    ...props,
  };
  render(<CommentThread {...all} />);
  return {
    props: all,
    field: screen.queryByRole<HTMLTextAreaElement>('textbox', { name: 'Add a comment' }),
  };
}

const options = () =>
  within(screen.getByRole('listbox', { name: 'Mention someone' }))
    .getAllByRole('option')
    .map((o) => o.querySelector('.mention-name')!.textContent);

describe('comment thread: the list', () => {
  it('shows the newest first, with author, agent mark, time and kept line breaks', () => {
    renderThread({
      comments: [
        comment('c1', 'Newest\nsecond line', { name: 'Atlas', isAgentPersona: true }),
        comment('c2', 'Older', { name: '' }),
      ],
    });
    const items = screen.getAllByRole('listitem');
    expect(items[0]).toHaveTextContent('Someone');
    expect(items[0]).toHaveTextContent('Older');
    expect(items[1]).toHaveTextContent('Atlas');
    expect(within(items[1]!).getByText('agent')).toHaveAttribute('title', 'An agent');
    expect(within(items[1]!).getByText(/Newest/).textContent).toBe('Newest\nsecond line');
    expect(within(items[1]!).getByText('5m ago')).toBeInTheDocument();
    expect(within(items[1]!).getByRole('img', { name: 'Atlas' })).toBeInTheDocument();
    expect(within(items[0]!).getByRole('img', { name: 'Unknown' })).toBeInTheDocument();
  });

  it.each([
    ['loading with nothing yet', { loading: true }, 'Loading…'],
    ['no comments', {}, 'No comments yet.'],
  ])('%s', (_name, props, text) => {
    renderThread(props);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('read-only offers no composer', () => {
    const { field } = renderThread({ readOnly: true, comments: [comment('c1', 'Hi')] });
    expect(field).toBeNull();
    expect(screen.queryByRole('button', { name: 'Comment' })).toBeNull();
  });

  it.each([
    [MEMBERS, '@ to mention · ⌘/Ctrl + Enter to send'],
    [[], '⌘/Ctrl + Enter to send'],
  ])('hint with %# members', (members, hint) => {
    renderThread({ members });
    expect(screen.getByText(hint)).toBeInTheDocument();
  });
});

describe('comment thread: mentions', () => {
  it('ranks "@an" and inserts the chosen name with a space, caret after it', async () => {
    const user = userEvent.setup();
    const { field } = renderThread();
    await user.type(field!, 'Hi @an');
    expect(options()).toEqual(['Ann Lee', 'Annabel', 'Dan Brown']);
    expect(screen.getAllByRole('option')[0]).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{Enter}');
    expect(field).toHaveValue('Hi @Ann Lee ');
    expect(field!.selectionStart).toBe('Hi @Ann Lee '.length);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(field).toHaveFocus();
  });

  it('arrows wrap around, Tab inserts, a mouse press inserts without leaving', async () => {
    const user = userEvent.setup();
    const { field } = renderThread();
    await user.type(field!, '@an');
    await user.keyboard('{ArrowUp}');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Dan Brown');
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Ann Lee');
    await user.keyboard('{ArrowDown}{Tab}');
    expect(field).toHaveValue('@Annabel ');
    await user.type(field!, 'and @da');
    await user.click(screen.getByRole('option', { name: /Dan Brown/ }));
    expect(field).toHaveValue('@Annabel and @Dan Brown ');
    expect(field).toHaveFocus();
  });

  it('marks a name the service cannot read as a mention, and agents', async () => {
    const user = userEvent.setup();
    const { field } = renderThread();
    await user.type(field!, '@');
    const jose = screen.getByRole('option', { name: /José Ortega/ });
    expect(within(jose).getByText('no alert')).toHaveAttribute(
      'title',
      'Brevora cannot parse this name as a mention, so they will not be notified.',
    );
    expect(
      within(screen.getByRole('option', { name: /Atlas/ })).getByText('agent'),
    ).toBeInTheDocument();
    expect(
      within(screen.getByRole('option', { name: /Ann Lee/ })).queryByText('no alert'),
    ).toBeNull();
  });

  it.each([
    ['an e-mail address', 'mail ann@an'],
    ['a completed name', '@ann lee'],
    ['five words', '@a b c d e'],
  ])('opens no suggestions for %s', async (_name, text) => {
    const user = userEvent.setup();
    const { field } = renderThread();
    await user.type(field!, text);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('Escape and leaving the field close the suggestions; Enter then makes a new line', async () => {
    const user = userEvent.setup();
    const { field } = renderThread();
    await user.type(field!, '@an');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    await user.keyboard('{Enter}');
    expect(field).toHaveValue('@an\n');
    await user.type(field!, '@d');
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await user.tab();
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('without members there are no suggestions', async () => {
    const user = userEvent.setup();
    const { field } = renderThread({ members: [] });
    await user.type(field!, '@an');
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('comment thread: posting', () => {
  it('Ctrl+Enter posts the trimmed text and empties the composer; Enter alone does not', async () => {
    const user = userEvent.setup();
    const { field, props } = renderThread();
    expect(screen.getByRole('button', { name: 'Comment' })).toBeDisabled();
    await user.type(field!, '  Looks good{Enter}');
    expect(props.onPost).not.toHaveBeenCalled();
    await user.keyboard('{Control>}{Enter}{/Control}');
    expect(props.onPost).toHaveBeenCalledWith('Looks good');
    await waitFor(() => expect(field).toHaveValue(''));
  });

  it('shows "Posting…" and disables the field while in flight', async () => {
    const user = userEvent.setup();
    let finish: () => void = () => {};
    const { field } = renderThread({ onPost: () => new Promise<void>((r) => (finish = r)) });
    await user.type(field!, 'Done');
    await user.click(screen.getByRole('button', { name: 'Comment' }));
    expect(screen.getByRole('button', { name: 'Posting…' })).toBeDisabled();
    expect(field).toBeDisabled();
    await act(async () => finish());
    expect(field).toHaveValue('');
  });

  it.each([
    [
      'the service message',
      httpError(400, JSON.stringify({ error: 'Comment is too long.' })),
      'Comment is too long.',
    ],
    ['the fallback', {}, 'Could not post that comment.'],
  ])('a failure keeps the text and shows %s until the next edit', async (_name, failure, text) => {
    const user = userEvent.setup();
    const { field } = renderThread({ onPost: vi.fn(async () => Promise.reject(failure)) });
    await user.type(field!, 'Hello');
    await user.keyboard('{Meta>}{Enter}{/Meta}');
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(field).toHaveValue('Hello');
    await user.type(field!, '!');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('comment thread: AI draft', () => {
  it('is offered only with a draft action', () => {
    renderThread();
    expect(screen.queryByRole('button', { name: 'Draft a reply' })).toBeNull();
  });

  it('Ctrl+Shift+D appends the draft after a blank line and reports its use once posted', async () => {
    const user = userEvent.setup();
    const onDraft = vi.fn(async () => ({ draft: '  On it.  ', remainingToday: 1 }));
    const onDraftUsed = vi.fn();
    const { field, props } = renderThread({ onDraft, onDraftUsed });
    expect(screen.getByRole('button', { name: 'Draft a reply' })).toHaveAttribute(
      'title',
      'Draft a reply with AI, then edit it before sending. Limited per day and per task; you will be told the limit and when it resets.',
    );
    await user.type(field!, 'Thanks,   ');
    await user.keyboard('{Control>}{Shift>}D{/Shift}{/Control}');
    await waitFor(() => expect(field).toHaveValue('Thanks,\n\nOn it.'));
    expect(screen.getByRole('status')).toHaveTextContent('1 AI draft left today.');
    expect(field).toHaveFocus();
    await user.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(props.onPost).toHaveBeenCalledWith('Thanks,\n\nOn it.'));
    expect(onDraftUsed).toHaveBeenCalledTimes(1);
    await user.type(field!, 'plain');
    await user.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(props.onPost).toHaveBeenCalledTimes(2));
    expect(onDraftUsed).toHaveBeenCalledTimes(1);
  });

  it('forgets the draft once the composer is cleared, so a later comment is not reported', async () => {
    const user = userEvent.setup();
    const onDraftUsed = vi.fn();
    const { field, props } = renderThread({
      onDraft: async () => ({ draft: 'On it.', remainingToday: 9 }),
      onDraftUsed,
    });
    await user.click(screen.getByRole('button', { name: 'Draft a reply' }));
    await waitFor(() => expect(field).toHaveValue('On it.'));
    await user.clear(field!);
    await user.type(field!, 'My own words');
    await user.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(props.onPost).toHaveBeenCalledWith('My own words'));
    expect(onDraftUsed).not.toHaveBeenCalled();
  });

  it.each([
    [5, '5 AI drafts left today.'],
    [0, 'That was your last AI draft for today.'],
    [6, null],
    [null, null],
  ])('remainingToday %j gives the note %j', async (remainingToday, note) => {
    const user = userEvent.setup();
    renderThread({ onDraft: async () => ({ draft: 'Draft', remainingToday }) });
    await user.click(screen.getByRole('button', { name: 'Draft a reply' }));
    await waitFor(() => expect(screen.getByRole('textbox')).toHaveValue('Draft'));
    if (note) expect(screen.getByRole('status')).toHaveTextContent(note);
    else expect(screen.queryByRole('status')).toBeNull();
  });

  it('an empty draft changes nothing; a failure shows its message', async () => {
    const user = userEvent.setup();
    const onDraft = vi
      .fn()
      .mockResolvedValueOnce({ draft: '   ', remainingToday: 9 })
      .mockRejectedValueOnce(
        httpError(
          402,
          JSON.stringify({ error: 'Daily AI limit reached.', code: 'aiQuotaExceeded' }),
        ),
      )
      .mockRejectedValueOnce({});
    const { field } = renderThread({ onDraft });
    const button = screen.getByRole('button', { name: 'Draft a reply' });
    await user.click(button);
    await waitFor(() => expect(button).toBeEnabled());
    expect(field).toHaveValue('');
    await user.click(button);
    expect(await screen.findByRole('alert')).toHaveTextContent('Daily AI limit reached.');
    await user.click(button);
    await waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent('Could not draft a reply.'),
    );
  });

  it('shows "Drafting…" and ignores a second request while one runs', async () => {
    const user = userEvent.setup();
    let finish: (v: { draft: string; remainingToday: null }) => void = () => {};
    const onDraft = vi.fn(
      () => new Promise<{ draft: string; remainingToday: null }>((r) => (finish = r)),
    );
    const { field } = renderThread({ onDraft });
    await user.click(screen.getByRole('button', { name: 'Draft a reply' }));
    expect(screen.getByRole('button', { name: 'Drafting…' })).toBeDisabled();
    field!.focus();
    await user.keyboard('{Control>}{Shift>}d{/Shift}{/Control}');
    expect(onDraft).toHaveBeenCalledTimes(1);
    await act(async () => finish({ draft: 'Ok', remainingToday: null }));
    expect(field).toHaveValue('Ok');
  });
});
