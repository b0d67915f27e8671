import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import type { Project } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { IssueLogForm, type IssueLogFormProps } from './IssueLogForm';

const MiB = 1024 * 1024;
const PROJECTS: Project[] = [
  { id: 'p1', name: 'Website', status: 'ACTIVE', color: '#4f46e5' } as Project,
  { id: 'p2', name: 'Archive', status: 'COMPLETED', color: null } as Project,
];

function image(name: string, size = 3000): File {
  const f = new File([new Uint8Array([137, 80, 78, 71])], name, { type: 'image/png' });
  Object.defineProperty(f, 'size', { value: size });
  return f;
}

function paste(target: HTMLElement, files: File[]) {
  fireEvent.paste(target, { clipboardData: { files, items: [] } });
}

beforeEach(() => setClock(() => new Date(2026, 11, 15, 9, 5, 7).getTime()));
afterEach(() => setClock(null));

function renderForm(
  client: Partial<Record<keyof ServiceClient, unknown>>,
  over: Partial<IssueLogFormProps> = {},
) {
  const props: IssueLogFormProps = {
    orgId: 'org1',
    client: client as unknown as ServiceClient,
    projects: PROJECTS,
    presetProjectId: null,
    defaultProjectId: 'p1',
    onLogged: vi.fn(),
    onCancel: vi.fn(),
    ...over,
  };
  render(
    <QueryClientProvider client={new QueryClient()}>
      <IssueLogForm {...props} />
    </QueryClientProvider>,
  );
  return props;
}

describe('log an issue', () => {
  it('creates the issue once and retries only the image that did not attach', async () => {
    const logIssue = vi.fn(async () => ({ id: 'iss_new', projectId: 'p1' }));
    const uploadIssueAttachment = vi
      .fn()
      .mockResolvedValueOnce({})
      .mockRejectedValueOnce(httpError(500, '{}'))
      .mockResolvedValue({});
    const props = renderForm({ logIssue, uploadIssueAttachment });
    const title = screen.getByRole('textbox', { name: 'Issue title' });
    expect(title).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Log issue' })).toBeDisabled();
    await userEvent.type(title, ' Checkout fails ');
    const details = screen.getByRole('textbox', { name: 'Details (optional)' });
    paste(details, [image('image.png', 1536), image('crash.png', 150 * 1024)]);
    expect(screen.getByText('screenshot-2026-12-15-090507.png')).toBeInTheDocument();
    expect(screen.getByText('2 KB')).toBeInTheDocument();
    expect(screen.getByText('150 KB')).toBeInTheDocument();
    expect(details).toHaveValue('');

    await userEvent.click(screen.getByRole('button', { name: 'Log issue' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The issue was created, but crash.png did not attach. Log issue again to retry them.',
    );
    expect(logIssue).toHaveBeenCalledWith({
      title: 'Checkout fails',
      type: 'TECHNICAL',
      severity: 'MEDIUM',
      projectId: 'p1',
    });
    expect(props.onLogged).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole('button', { name: 'Log issue' }));
    await waitFor(() =>
      expect(props.onLogged).toHaveBeenCalledWith({ id: 'iss_new', projectId: 'p1' }),
    );
    expect(logIssue).toHaveBeenCalledTimes(1);
    expect(
      uploadIssueAttachment.mock.calls.map((c) => (c[1] as { fileName: string }).fileName),
    ).toEqual(['screenshot-2026-12-15-090507.png', 'crash.png', 'crash.png']);
  });

  it('refuses an image over the cap, and a removed image is not uploaded', async () => {
    const uploadIssueAttachment = vi.fn(async () => ({}));
    renderForm({
      logIssue: vi.fn(async () => ({ id: 'i', projectId: null })),
      uploadIssueAttachment,
    });
    const details = screen.getByRole('textbox', { name: 'Details (optional)' });
    paste(details, [image('big.png', 12 * MiB), image('small.png')]);
    expect(screen.getByText('big.png is 12MB. The limit is 10MB.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Remove small.png' }));
    expect(screen.queryByText('small.png')).toBeNull();
    await userEvent.type(screen.getByRole('textbox', { name: 'Issue title' }), 'X');
    await userEvent.click(screen.getByRole('button', { name: 'Log issue' }));
    await waitFor(() => expect(uploadIssueAttachment).not.toHaveBeenCalled());
  });

  it('says what went wrong when the issue cannot be logged, and can log it after', async () => {
    const logIssue = vi
      .fn()
      .mockRejectedValueOnce({ status: 403 })
      .mockResolvedValue({ id: 'i2', projectId: null });
    const props = renderForm({ logIssue }, { defaultProjectId: null });
    await userEvent.type(screen.getByRole('textbox', { name: 'Issue title' }), 'Broken{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'You do not have permission to log the issue.',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Log issue' }));
    await waitFor(() => expect(props.onLogged).toHaveBeenCalledWith({ id: 'i2', projectId: null }));
    expect(logIssue).toHaveBeenLastCalledWith({
      title: 'Broken',
      type: 'TECHNICAL',
      severity: 'MEDIUM',
    });
  });
});
