import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import type { Attachment } from '../../core/records';
import { httpError } from '../../core/serviceError';
import { AttachmentsPanel, type AttachmentsPanelProps } from './AttachmentsPanel';

const MiB = 1024 * 1024;

const attachment = (id: string, fileName: string, mimeType: string, size = 2048): Attachment => ({
  id,
  fileName,
  mimeType,
  size,
  createdAt: '2026-12-01T10:00:00Z',
  uploadedBy: { id: 'u1', name: 'Dana Whitfield', avatar: null, isAgentPersona: false },
});

const SHOT = attachment('a1', 'shot.png', 'image/png', 150 * 1024);
const LOG = attachment('a2', 'server.log', 'text/plain', 900);
const SVG = attachment('a3', 'logo.svg', 'image/svg+xml', 3000);

let live: Set<string>;
let made: number;

beforeEach(() => {
  live = new Set();
  made = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:test/${++made}`;
    live.add(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => {
    live.delete(url);
  });
  // 9:05:07 local time on 15 December 2026.
  setClock(() => new Date(2026, 11, 15, 9, 5, 7).getTime());
});

afterEach(() => setClock(null));

function renderPanel(props: Partial<AttachmentsPanelProps> = {}) {
  const all: AttachmentsPanelProps = {
    attachments: [SHOT, LOG],
    loading: false,
    readOnly: false,
    onUpload: vi.fn(async () => {}),
    onRemove: vi.fn(async () => {}),
    loadBytes: vi.fn(async () => new Uint8Array([137, 80, 78, 71])),
    canZoom: true,
    ...props,
  };
  const view = render(<AttachmentsPanel {...all} />);
  return { ...view, props: all };
}

const panel = () =>
  screen.getByRole('region', { name: 'Attachments, paste a screenshot to attach it' });

function file(name: string, type: string, size?: number): File {
  const f = new File([new Uint8Array([1, 2, 3])], name, { type, lastModified: 7 });
  if (size !== undefined) Object.defineProperty(f, 'size', { value: size });
  return f;
}

describe('attachments panel: list', () => {
  it('shows each file with its size and uploader, the count and the controls', async () => {
    renderPanel();
    expect(panel()).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Attachments 2' })).toBeInTheDocument();
    expect(screen.getByText('150 KB · Dana Whitfield')).toBeInTheDocument();
    expect(screen.getByText('server.log')).toHaveAttribute('title', 'server.log');
    expect(screen.getByRole('button', { name: 'Remove server.log' })).toHaveAttribute(
      'title',
      'Remove',
    );
    expect(screen.getByRole('button', { name: 'Attach' })).toBeEnabled();
    expect(screen.getByLabelText('Attach a file to this issue')).toHaveAttribute('type', 'file');
    await screen.findByRole('button', { name: 'View shot.png full size' });
  });

  it.each([
    ['loading', { loading: true, attachments: [] }, 'Loading attachments…'],
    [
      'empty and editable',
      { attachments: [] },
      'No files yet. Attach a screenshot or a log, or paste one straight in, to make this easier to fix.',
    ],
    ['empty and read-only', { attachments: [], readOnly: true }, 'No files.'],
    ['empty without an upload action', { attachments: [], onUpload: undefined }, 'No files.'],
  ])('%s', (_name, props, text) => {
    renderPanel(props);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('read-only: no Attach, no remove, a plain region', () => {
    renderPanel({ readOnly: true });
    expect(screen.queryByRole('button', { name: 'Attach' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^Remove/ })).toBeNull();
    expect(screen.getByRole('region', { name: 'Attachments' })).toBeInTheDocument();
  });

  it("shows the host's loading error before its own", () => {
    renderPanel({ loadError: "Couldn't load attachments." });
    expect(screen.getByRole('alert')).toHaveTextContent("Couldn't load attachments.");
  });
});

describe('attachments panel: thumbnails', () => {
  it('loads image bytes only, and an SVG gets the file icon', async () => {
    const { props } = renderPanel({ attachments: [SHOT, LOG, SVG] });
    await screen.findByRole('button', { name: 'View shot.png full size' });
    expect(props.loadBytes).toHaveBeenCalledTimes(1);
    expect(props.loadBytes).toHaveBeenCalledWith('a1');
    expect(screen.queryByRole('button', { name: /View logo.svg/ })).toBeNull();
  });

  it('a failed load removes only that thumbnail', async () => {
    const other = attachment('a4', 'other.jpg', 'image/jpeg');
    renderPanel({
      attachments: [SHOT, other],
      loadBytes: vi.fn(async (id: string) => {
        if (id === 'a4') throw 'fetch_bytes: HTTP 404';
        return new Uint8Array([1]);
      }),
    });
    await screen.findByRole('button', { name: 'View shot.png full size' });
    await waitFor(() =>
      expect(screen.queryByRole('button', { name: /other.jpg full size/ })).toBeNull(),
    );
    expect(screen.getByText('other.jpg')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('releases each local image when its row goes or the panel closes', async () => {
    const second = attachment('a5', 'second.png', 'image/png');
    const { rerender, props, unmount } = renderPanel({ attachments: [SHOT, second] });
    await screen.findByRole('button', { name: 'View second.png full size' });
    expect(live.size).toBe(2);
    rerender(<AttachmentsPanel {...props} attachments={[second]} />);
    expect(live.size).toBe(1);
    // A refreshed list with the same attachment keeps its image.
    rerender(<AttachmentsPanel {...props} attachments={[{ ...second }]} />);
    expect(made).toBe(2);
    unmount();
    expect(live.size).toBe(0);
  });

  it('bytes arriving after the row went make no image', async () => {
    let deliver: (bytes: Uint8Array) => void = () => {};
    const { rerender, props } = renderPanel({
      attachments: [SHOT],
      loadBytes: () => new Promise((resolve) => (deliver = resolve)),
    });
    rerender(<AttachmentsPanel {...props} attachments={[]} />);
    await act(async () => deliver(new Uint8Array([1])));
    expect(made).toBe(0);
  });
});

describe('attachments panel: thumbnails across refreshes', () => {
  const bytes = () => vi.fn(async () => new Uint8Array([137, 80, 78, 71]));
  const viewerImage = () =>
    within(screen.getByRole('dialog', { name: 'shot.png' })).getByRole('img', { name: 'shot.png' });

  it('loads once per attachment however often the host redraws with a new loader', async () => {
    const first = bytes();
    const { rerender, props } = renderPanel({ loadBytes: first });
    await screen.findByRole('button', { name: 'View shot.png full size' });
    const later = bytes();
    // A keystroke in the detail, then a poll with fresh copies of the same records.
    rerender(<AttachmentsPanel {...props} loadBytes={later} />);
    rerender(<AttachmentsPanel {...props} loadBytes={bytes()} attachments={[{ ...SHOT }, LOG]} />);
    rerender(<AttachmentsPanel {...props} loadBytes={later} attachments={[{ ...SHOT }, LOG]} />);
    await act(async () => {});
    expect(first).toHaveBeenCalledTimes(1);
    expect(later).not.toHaveBeenCalled();
    expect(made).toBe(1);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'View shot.png full size' })).toBeInTheDocument();
  });

  it('keeps the open viewer on a live image through redraws, and closes it with its row', async () => {
    const user = userEvent.setup();
    const { rerender, props } = renderPanel();
    await user.click(await screen.findByRole('button', { name: 'View shot.png full size' }));
    rerender(<AttachmentsPanel {...props} loadBytes={bytes()} attachments={[{ ...SHOT }, LOG]} />);
    expect(live.has(viewerImage().getAttribute('src')!)).toBe(true);

    rerender(<AttachmentsPanel {...props} attachments={[LOG]} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(live.size).toBe(0);
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(1);
  });

  it('a changed attachment releases the old image, loads the new one and closes the viewer', async () => {
    const user = userEvent.setup();
    const { rerender, props } = renderPanel();
    await user.click(await screen.findByRole('button', { name: 'View shot.png full size' }));
    const old = viewerImage().getAttribute('src')!;
    const replaced = { ...SHOT, size: 99_000, createdAt: '2026-12-02T08:00:00Z' };
    rerender(<AttachmentsPanel {...props} attachments={[replaced, LOG]} />);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(old);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(made).toBe(2));
    expect(props.loadBytes).toHaveBeenCalledTimes(2);
    expect(live.size).toBe(1);
    expect(live.has(old)).toBe(false);
  });
});

describe('attachments panel: viewer', () => {
  it('opens full size, stays open on the image, closes on Escape with focus back', async () => {
    const user = userEvent.setup();
    renderPanel();
    const thumb = await screen.findByRole('button', { name: 'View shot.png full size' });
    expect(thumb).toHaveAttribute('title', 'View shot.png');
    await user.click(thumb);
    const viewer = screen.getByRole('dialog', { name: 'shot.png' });
    expect(within(viewer).getByText('150 KB')).toBeInTheDocument();
    await user.click(within(viewer).getByRole('img', { name: 'shot.png' }));
    expect(screen.getByRole('dialog', { name: 'shot.png' })).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(thumb).toHaveFocus();
  });

  it.each([
    ['the close button', () => screen.getByRole('button', { name: 'Close' })],
    ['the space beside the image', () => document.querySelector('.image-viewer-stage')!],
  ])('closes with %s', async (_name, target) => {
    const user = userEvent.setup();
    renderPanel();
    await user.click(await screen.findByRole('button', { name: 'View shot.png full size' }));
    await user.click(target() as HTMLElement);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('without zoom the thumbnail is a plain image', async () => {
    renderPanel({ canZoom: false });
    await waitFor(() => expect(made).toBe(1));
    expect(screen.queryByRole('button', { name: /full size/ })).toBeNull();
  });
});

describe('attachments panel: Attach', () => {
  it('uploads the chosen file whole with its name and type, then clears the field', async () => {
    const user = userEvent.setup();
    const { props } = renderPanel();
    const input = screen.getByLabelText<HTMLInputElement>('Attach a file to this issue');
    await user.upload(input, file('big.zip', 'application/zip'));
    await waitFor(() => expect(props.onUpload).toHaveBeenCalledTimes(1));
    expect(props.onUpload).toHaveBeenCalledWith({
      fileName: 'big.zip',
      mimeType: 'application/zip',
      bytes: new Uint8Array([1, 2, 3]),
    });
    await waitFor(() => expect(input.value).toBe(''));
  });

  it('sends a file without a type as application/octet-stream', async () => {
    const user = userEvent.setup();
    const { props } = renderPanel();
    await user.upload(screen.getByLabelText('Attach a file to this issue'), file('notes', ''));
    await waitFor(() =>
      expect(props.onUpload).toHaveBeenCalledWith(
        expect.objectContaining({ fileName: 'notes', mimeType: 'application/octet-stream' }),
      ),
    );
  });

  it('shows "Uploading…" while it runs', async () => {
    const user = userEvent.setup();
    let finish: () => void = () => {};
    renderPanel({ onUpload: () => new Promise<void>((resolve) => (finish = resolve)) });
    await user.upload(
      screen.getByLabelText('Attach a file to this issue'),
      file('a.txt', 'text/plain'),
    );
    expect(await screen.findByRole('button', { name: 'Uploading…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Remove shot.png' })).toBeDisabled();
    await act(async () => finish());
    expect(screen.getByRole('button', { name: 'Attach' })).toBeEnabled();
  });

  it.each([
    [
      'the service refuses',
      httpError(413, JSON.stringify({ error: 'File too large.' })),
      'File too large.',
    ],
    ['no message', {}, 'Upload failed.'],
  ])('shows the failure when %s', async (_name, failure, text) => {
    const user = userEvent.setup();
    renderPanel({ onUpload: vi.fn(async () => Promise.reject(failure)) });
    await user.upload(
      screen.getByLabelText('Attach a file to this issue'),
      file('a.bin', 'application/octet-stream'),
    );
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });
});

describe('attachments panel: paste', () => {
  const paste = (data: Partial<DataTransfer>) => fireEvent.paste(panel(), { clipboardData: data });

  it('names a pasted image.png after the moment of the paste, -2 for the second', async () => {
    const { props } = renderPanel();
    const handled = !paste({
      files: [file('image.png', 'image/png'), file('image.png', 'image/jpeg')] as never,
    });
    expect(handled).toBe(true);
    await waitFor(() => expect(props.onUpload).toHaveBeenCalledTimes(2));
    expect(vi.mocked(props.onUpload!).mock.calls.map(([u]) => u.fileName)).toEqual([
      'screenshot-2026-12-15-090507.png',
      'screenshot-2026-12-15-090507-2.jpg',
    ]);
  });

  it('takes image items when the clipboard has no files', async () => {
    const { props } = renderPanel();
    const item = { kind: 'file', type: 'image/png', getAsFile: () => file('', 'image/png') };
    const text = { kind: 'string', type: 'text/plain', getAsFile: () => null };
    paste({ files: [] as never, items: [text, item] as never });
    await waitFor(() =>
      expect(props.onUpload).toHaveBeenCalledWith(
        expect.objectContaining({
          fileName: 'screenshot-2026-12-15-090507.png',
          mimeType: 'image/png',
        }),
      ),
    );
  });

  it('uploads the small image and names the one over 10 MiB', async () => {
    const { props } = renderPanel();
    paste({
      files: [file('huge.png', 'image/png', 12 * MiB), file('small.png', 'image/png')] as never,
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'huge.png is 12MB. The limit is 10MB.',
    );
    await waitFor(() => expect(props.onUpload).toHaveBeenCalledTimes(1));
    expect(vi.mocked(props.onUpload!).mock.calls[0]![0].fileName).toBe('small.png');
  });

  it('only images over the cap: the message and no upload', async () => {
    const { props } = renderPanel();
    paste({
      files: [file('a.png', 'image/png', 11 * MiB), file('b.png', 'image/png', 20 * MiB)] as never,
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      '2 pasted images were over the 10MB limit.',
    );
    expect(props.onUpload).not.toHaveBeenCalled();
  });

  it.each([
    [
      'text only',
      { files: [], items: [{ kind: 'string', type: 'text/plain', getAsFile: () => null }] },
    ],
    ['a PDF file', { files: [file('doc.pdf', 'application/pdf')] }],
  ])('%s proceeds as an ordinary paste', (_name, data) => {
    const { props } = renderPanel();
    expect(paste(data as never)).toBe(true);
    expect(props.onUpload).not.toHaveBeenCalled();
  });

  it('stops at the first failed upload with its message', async () => {
    const onUpload = vi.fn(async () => Promise.reject({}));
    renderPanel({ onUpload });
    paste({ files: [file('one.png', 'image/png'), file('two.png', 'image/png')] as never });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not attach the pasted image.',
    );
    expect(onUpload).toHaveBeenCalledTimes(1);
  });

  it('read-only panels leave pastes alone', () => {
    const onUpload = vi.fn();
    render(<AttachmentsPanel attachments={[]} loading={false} readOnly onUpload={onUpload} />);
    const region = screen.getByRole('region', { name: 'Attachments' });
    const files = [file('image.png', 'image/png')];
    expect(fireEvent.paste(region, { clipboardData: { files } })).toBe(true);
    expect(onUpload).not.toHaveBeenCalled();
  });
});

describe('attachments panel: remove', () => {
  it('removes without asking', async () => {
    const user = userEvent.setup();
    const { props } = renderPanel();
    await user.click(screen.getByRole('button', { name: 'Remove server.log' }));
    expect(props.onRemove).toHaveBeenCalledWith('a2');
  });

  it.each([
    [
      'a message',
      httpError(403, JSON.stringify({ error: 'Only the uploader can remove it.' })),
      'Only the uploader can remove it.',
    ],
    ['none', {}, 'Could not remove that file.'],
  ])('shows the failure with %s', async (_name, failure, text) => {
    const user = userEvent.setup();
    renderPanel({ onRemove: vi.fn(async () => Promise.reject(failure)) });
    await user.click(screen.getByRole('button', { name: 'Remove server.log' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByText('server.log')).toBeInTheDocument();
  });
});
