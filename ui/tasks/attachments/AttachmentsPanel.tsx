// The files on a task or an issue: thumbnails of images, a full-size viewer, "Attach" through
// the system's file chooser, pasted screenshots, and removal. The host supplies the list and
// the actions, so the same panel serves tasks and issues.

import { useCallback, useEffect, useRef, useState, type ClipboardEvent } from 'react';
import {
  ATTACH_EMPTY_EDITABLE,
  ATTACH_EMPTY_READ_ONLY,
  planPaste,
  tooLargeMessage,
} from '../../core/attachmentPaste';
import { now as clockNow } from '../../core/clock';
import { formatFileSize, isImageMimeType } from '../../core/format';
import type { Attachment } from '../../core/records';
import { normalizeFailure } from '../../core/serviceError';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';
import { bytesOf, pastedFiles } from './pastedFiles';
import { Thumbnail, thumbnailKey } from './Thumbnail';
import './attachments.css';

export interface AttachmentUpload {
  fileName: string;
  mimeType: string;
  bytes: Uint8Array;
}

export interface AttachmentsPanelProps {
  attachments: readonly Attachment[];
  loading: boolean;
  /** The host's text when the list failed to load. */
  loadError?: string | null;
  readOnly: boolean;
  onUpload?(file: AttachmentUpload): Promise<unknown>;
  onRemove?(attachmentId: string): Promise<unknown>;
  /** The file's bytes, for thumbnails and the viewer. */
  loadBytes?(attachmentId: string): Promise<Uint8Array>;
  /** Thumbnails open the full-size viewer. */
  canZoom?: boolean;
}

export const UPLOAD_FAILED = 'Upload failed.';
export const PASTE_FAILED = 'Could not attach the pasted image.';
export const REMOVE_FAILED = 'Could not remove that file.';

const messageOf = (err: unknown, fallback: string) => normalizeFailure(err).message ?? fallback;

export function AttachmentsPanel({
  attachments,
  loading,
  loadError,
  readOnly,
  onUpload,
  onRemove,
  loadBytes,
  canZoom = false,
}: AttachmentsPanelProps) {
  const editable = !readOnly && onUpload !== undefined;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The version (thumbnail key) of the attachment shown full size.
  const [viewing, setViewing] = useState<string | null>(null);
  const fileField = useRef<HTMLInputElement>(null);
  const busyRef = useRef(false);

  // The viewer closes with its row, or when the attachment changed under it.
  useEffect(() => {
    if (viewing && !attachments.some((a) => thumbnailKey(a) === viewing)) setViewing(null);
  }, [attachments, viewing]);

  const run = useCallback(async (work: () => Promise<void>) => {
    busyRef.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);

  const onChoose = async () => {
    const input = fileField.current;
    const file = input?.files?.[0];
    if (!input || !file || !onUpload) return;
    setError(null);
    await run(async () => {
      try {
        await onUpload({
          fileName: file.name,
          mimeType: file.type || 'application/octet-stream',
          bytes: await bytesOf(file),
        });
      } catch (err) {
        setError(messageOf(err, UPLOAD_FAILED));
      } finally {
        // The same file can be chosen again.
        input.value = '';
      }
    });
  };

  const onPaste = (event: ClipboardEvent<HTMLElement>) => {
    if (!editable || !onUpload || busyRef.current) return;
    const plan = planPaste(pastedFiles(event.clipboardData), new Date(clockNow()));
    if (plan.uploads.length === 0 && plan.tooLarge.length === 0) return;
    event.preventDefault();
    const tooLarge = tooLargeMessage(plan.tooLarge);
    setError(tooLarge);
    if (plan.uploads.length === 0) return;
    void run(async () => {
      for (const { file, name } of plan.uploads) {
        try {
          await onUpload({ fileName: name, mimeType: file.type, bytes: await bytesOf(file) });
        } catch (err) {
          setError(messageOf(err, PASTE_FAILED));
          return;
        }
      }
    });
  };

  const remove = (attachment: Attachment) => {
    if (!onRemove || busyRef.current) return;
    setError(null);
    void run(async () => {
      try {
        await onRemove(attachment.id);
      } catch (err) {
        setError(messageOf(err, REMOVE_FAILED));
      }
    });
  };

  const shownError = loadError || error;
  const count = attachments.length;
  return (
    <section
      className="attachments"
      aria-label={editable ? 'Attachments, paste a screenshot to attach it' : 'Attachments'}
      tabIndex={editable ? 0 : undefined}
      onPaste={editable ? onPaste : undefined}
    >
      <div className="attachments-header">
        <h3 className="section-label">
          Attachments
          {count > 0 ? (
            <>
              {' '}
              <span className="attachments-count">{count}</span>
            </>
          ) : null}
        </h3>
        {editable ? (
          <>
            <button
              type="button"
              className="button-secondary button-small"
              disabled={busy}
              onClick={() => fileField.current?.click()}
            >
              {busy ? 'Uploading…' : 'Attach'}
            </button>
            <input
              ref={fileField}
              type="file"
              hidden
              aria-label="Attach a file to this issue"
              onChange={() => void onChoose()}
            />
          </>
        ) : null}
      </div>
      {shownError ? (
        <p className="attachments-error" role="alert">
          {shownError}
        </p>
      ) : null}
      {loading ? (
        <p className="attachments-empty">Loading attachments…</p>
      ) : count === 0 ? (
        <p className="attachments-empty">
          {editable ? ATTACH_EMPTY_EDITABLE : ATTACH_EMPTY_READ_ONLY}
        </p>
      ) : (
        <ul className="attachments-list">
          {attachments.map((attachment) => (
            <li key={attachment.id} className="attachment-row">
              {isImageMimeType(attachment.mimeType) && loadBytes ? (
                <Thumbnail
                  key={thumbnailKey(attachment)}
                  attachment={attachment}
                  loadBytes={loadBytes}
                  viewing={viewing === thumbnailKey(attachment)}
                  onOpen={canZoom ? () => setViewing(thumbnailKey(attachment)) : undefined}
                  onClose={() => setViewing(null)}
                />
              ) : (
                <FileIcon />
              )}
              <div className="attachment-text">
                <span className="attachment-name" title={attachment.fileName}>
                  {attachment.fileName}
                </span>
                <span className="attachment-meta">
                  {formatFileSize(attachment.size)}
                  {attachment.uploadedBy?.name ? ` · ${attachment.uploadedBy.name}` : ''}
                </span>
              </div>
              {editable && onRemove ? (
                <IconButton
                  label={`Remove ${attachment.fileName}`}
                  tooltip="Remove"
                  icon={CloseIcon}
                  className="attachment-remove"
                  disabled={busy}
                  onClick={() => remove(attachment)}
                />
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function FileIcon() {
  return (
    <span className="attachment-file-icon" aria-hidden="true">
      <svg viewBox="0 0 24 24" width="22" height="22">
        <path
          d="M7 3h7l5 5v12a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"
          fill="none"
          stroke="currentColor"
          strokeWidth="1.5"
          strokeLinejoin="round"
        />
        <path d="M14 3v5h5" fill="none" stroke="currentColor" strokeWidth="1.5" />
      </svg>
    </span>
  );
}
