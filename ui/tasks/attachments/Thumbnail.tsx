// An image attachment's 64 px thumbnail: its bytes become a local image address that lives
// exactly as long as the row shows this version of the attachment. The full-size viewer shows
// that same address, so it is drawn here and can never outlive it.

import { useEffect, useRef, useState } from 'react';
import type { Attachment } from '../../core/records';
import { ImageViewer } from './ImageViewer';

type State = { kind: 'loading' } | { kind: 'ready'; url: string } | { kind: 'failed' };

/** One version of an attachment: a thumbnail is loaded once per key. */
export function thumbnailKey(a: Pick<Attachment, 'id' | 'mimeType' | 'size' | 'createdAt'>) {
  return JSON.stringify([a.id, a.mimeType, a.size, a.createdAt]);
}

/** Give it `key={thumbnailKey(attachment)}`, so a changed attachment starts afresh. */
export function Thumbnail({
  attachment,
  loadBytes,
  viewing = false,
  onOpen,
  onClose,
}: {
  attachment: Attachment;
  loadBytes(attachmentId: string): Promise<Uint8Array>;
  /** The viewer is open on this thumbnail. */
  viewing?: boolean;
  /** Opens the viewer; without it the thumbnail is not a button. */
  onOpen?(): void;
  onClose?(): void;
}) {
  const [state, setState] = useState<State>({ kind: 'loading' });
  const { id, mimeType } = attachment;
  // Hosts pass a new loader on every render; the bytes of this version are fetched once.
  const loader = useRef(loadBytes);
  useEffect(() => {
    loader.current = loadBytes;
  }, [loadBytes]);

  useEffect(() => {
    let url: string | null = null;
    let live = true;
    loader.current(id).then(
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
  }, [id, mimeType]);

  if (state.kind === 'failed') return null;
  if (state.kind === 'loading') {
    return <span className="attachment-thumb attachment-thumb-placeholder" aria-hidden="true" />;
  }
  const image = <img className="attachment-thumb" src={state.url} alt="" />;
  if (!onOpen) return image;
  return (
    <>
      <button
        type="button"
        className="attachment-thumb-button"
        title={`View ${attachment.fileName}`}
        aria-label={`View ${attachment.fileName} full size`}
        onClick={onOpen}
      >
        {image}
      </button>
      {viewing && onClose ? (
        <ImageViewer url={state.url} attachment={attachment} onClose={onClose} />
      ) : null}
    </>
  );
}
