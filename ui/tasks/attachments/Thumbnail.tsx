// An image attachment's 64 px thumbnail: its bytes become a local image address that lives
// exactly as long as the row shows this attachment.

import { useEffect, useState } from 'react';
import type { Attachment } from '../../core/records';

type State = { kind: 'loading' } | { kind: 'ready'; url: string } | { kind: 'failed' };

export function Thumbnail({
  attachment,
  loadBytes,
  onOpen,
}: {
  attachment: Attachment;
  loadBytes(attachmentId: string): Promise<Uint8Array>;
  /** Opens the viewer with the image's address; without it the thumbnail is not a button. */
  onOpen?(url: string): void;
}) {
  const [state, setState] = useState<State>({ kind: 'loading' });
  const { id, mimeType } = attachment;

  useEffect(() => {
    let url: string | null = null;
    let live = true;
    setState({ kind: 'loading' });
    loadBytes(id).then(
      (bytes) => {
        if (!live) return;
        url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mimeType }));
        setState({ kind: 'ready', url });
      },
      () => {
        if (live) setState({ kind: 'failed' });
      },
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [id, mimeType, loadBytes]);

  if (state.kind === 'failed') return null;
  if (state.kind === 'loading') {
    return <span className="attachment-thumb attachment-thumb-placeholder" aria-hidden="true" />;
  }
  const image = <img className="attachment-thumb" src={state.url} alt="" />;
  if (!onOpen) return image;
  return (
    <button
      type="button"
      className="attachment-thumb-button"
      title={`View ${attachment.fileName}`}
      aria-label={`View ${attachment.fileName} full size`}
      onClick={() => onOpen(state.url)}
    >
      {image}
    </button>
  );
}
