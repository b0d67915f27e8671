import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import type { Idea, Project } from '../../core/records';
import { httpError } from '../../core/serviceError';
import type { ServiceClient } from '../../core/serviceClient';
import { IdeaDetail } from './IdeaDetail';
import { IdeasView, type IdeasViewProps } from './IdeasView';

const idea = (over: Partial<Idea> = {}): Idea => ({
  id: 'ida_1',
  title: 'Weekly demo hour',
  description: null,
  status: 'NEW',
  projectId: null,
  projectName: null,
  sourceUrl: null,
  visibility: 'PRIVATE',
  debateOpenedAt: null,
  recommendedRoute: null,
  aiFeedback: null,
  updateRevision: 3,
  createdAt: '2026-12-01T10:00:00Z',
  ...over,
});

const wrap = (node: ReactNode) =>
  render(
    <QueryClientProvider
      client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}
    >
      {node}
    </QueryClientProvider>,
  );

function renderList(
  client: Partial<Record<keyof ServiceClient, unknown>>,
  over: Partial<IdeasViewProps> = {},
) {
  const props: IdeasViewProps = {
    orgId: 'org1',
    client: client as unknown as ServiceClient,
    statusFilter: ['EXPLORING'],
    storeStatusFilter: vi.fn(),
    hasHardwareKeyboard: true,
    notice: null,
    onDismissNotice: vi.fn(),
    onOpen: vi.fn(),
    ...over,
  };
  wrap(<IdeasView {...props} />);
  return props;
}

describe('ideas list', () => {
  it('adds NEW to a filter of only EXPLORING when an idea is captured', async () => {
    const createIdea = vi.fn(async () => idea({ id: 'ida_9', title: 'Try pairing days' }));
    const props = renderList({ listIdeas: vi.fn(async () => []), createIdea });
    const field = screen.getByRole('textbox', { name: 'Capture an idea' });
    expect(field).toHaveAttribute('placeholder', 'Capture an idea, then press Enter');
    await userEvent.type(field, ' Try pairing days {Enter}');
    expect(createIdea).toHaveBeenCalledWith({ title: 'Try pairing days' });
    await waitFor(() => expect(props.storeStatusFilter).toHaveBeenCalledWith(['NEW', 'EXPLORING']));
    expect(field).toHaveValue('');
  });

  it('words a refused capture as its own sentence, not the service text, and keeps the text', async () => {
    const createIdea = vi
      .fn()
      .mockRejectedValueOnce(
        httpError(422, '{"error":"title: String must contain at most 200 character(s)"}'),
      )
      .mockRejectedValueOnce(new Error('Storage is full'));
    renderList({ listIdeas: vi.fn(async () => []), createIdea });
    const field = screen.getByRole('textbox', { name: 'Capture an idea' });
    await userEvent.type(field, 'Try pairing days{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not save that idea.');
    expect(field).toHaveValue('Try pairing days');
    await userEvent.type(field, '{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Storage is full');
  });

  it('leaves an empty filter empty and counts the hidden ones', async () => {
    const dropped = Array.from({ length: 5 }, (_, i) => idea({ id: `d${i}`, status: 'DROPPED' }));
    const props = renderList(
      { listIdeas: vi.fn(async () => dropped), createIdea: vi.fn(async () => idea()) },
      { statusFilter: ['NEW', 'EXPLORING', 'PARKED'] },
    );
    expect(
      await screen.findByText('No ideas with these statuses. 5 hidden by the status filter.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: /Ideas/ })).toHaveTextContent('0 of 5');
    expect(props.storeStatusFilter).not.toHaveBeenCalled();
  });
});

describe('idea detail', () => {
  const projects = [{ id: 'p1', name: 'Website', status: 'ACTIVE', color: null } as Project];
  const renderDetail = (
    shown: Idea,
    client: Partial<Record<keyof ServiceClient, unknown>> = {},
  ) => {
    const onPromoted = vi.fn();
    const all = { getIdea: vi.fn(async () => shown), ...client };
    wrap(
      <IdeaDetail
        ideaId={shown.id}
        orgId="org1"
        client={all as unknown as ServiceClient}
        projects={projects}
        appBaseUrl="https://app.brevora.test"
        openExternal={vi.fn()}
        onBack={vi.fn()}
        onPromoted={onPromoted}
      />,
    );
    return { client: all, onPromoted };
  };

  it('shows the feedback with its fit, questions, next step and route', async () => {
    const feedback = {
      critique: 'Cheap to try.',
      strategicAlignment: 'Supports the hiring goal.',
      questions: ['Who hosts?', 'Which day?'],
      nextStep: 'Ask the team.',
      recommendedRoute: 'task',
      routeReason: 'It is small.',
    };
    renderDetail(idea({ aiFeedback: JSON.stringify(feedback) }));
    expect(await screen.findByText('Cheap to try.')).toBeInTheDocument();
    expect(screen.getByText('Who hosts?')).toBeInTheDocument();
    expect(screen.getByText(/Supports the hiring goal/)).toBeInTheDocument();
    expect(screen.getByText('Make it a task').closest('p')).toHaveTextContent(
      'Suggests Make it a task. It is small.',
    );
    expect(screen.getByRole('button', { name: 'Re-run' })).toBeEnabled();
  });

  it('promotes only once a project is chosen, and tells the host', async () => {
    const promoteIdea = vi.fn(async () => ({ target: 'task', idea: idea({ status: 'PROMOTED' }) }));
    const { onPromoted } = renderDetail(idea(), { promoteIdea });
    const promote = await screen.findByRole('button', { name: 'Promote to task' });
    expect(promote).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: /Project/ }));
    await userEvent.click(await screen.findByRole('option', { name: /Website/ }));
    await userEvent.click(promote);
    expect(promoteIdea).toHaveBeenCalledWith('ida_1', 'task', 'p1');
    await waitFor(() => expect(onPromoted).toHaveBeenCalledWith('Weekly demo hour'));
  });

  it.each(['PROMOTED', 'DROPPED'] as const)('offers nothing more on a %s idea', async (status) => {
    renderDetail(idea({ status }));
    await screen.findByRole('heading', { name: 'Weekly demo hour' });
    expect(screen.queryByRole('button', { name: 'Get AI feedback' })).toBeNull();
    expect(screen.queryByText('Make it real')).toBeNull();
    expect(screen.queryByRole('group', { name: 'Change status' })).toBeNull();
  });

  it('changes status with the revision it loaded', async () => {
    const updateIdea = vi.fn(async () => idea({ status: 'PARKED' }));
    renderDetail(idea(), { updateIdea });
    await userEvent.click(await screen.findByRole('button', { name: 'Parked' }));
    expect(updateIdea).toHaveBeenCalledWith('ida_1', {
      status: 'PARKED',
      expectedUpdateRevision: 3,
    });
  });
});
