// An image full size over the whole window. Escape, "Close" or a click anywhere but the image
// closes it; focus goes back to the thumbnail that opened it.

import type { MouseEvent } from 'react';
import { formatFileSize } from '../../core/format';
import type { Attachment } from '../../core/records';
import { Dialog } from '../../shared/Dialog';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';

export function ImageViewer({
  url,
  attachment,
  onClose,
}: {
  url: string;
  attachment: Attachment;
  onClose(): void;
}) {
  const onClick = (event: MouseEvent<HTMLElement>) => {
    const target = event.target as HTMLElement;
    if (target.closest('.image-viewer-image, .image-viewer-bar')) return;
    onClose();
  };
  return (
    <Dialog label={attachment.fileName} onClose={onClose} className="image-viewer">
      <div className="image-viewer-body" onClick={onClick}>
        <div className="image-viewer-bar">
          <span className="image-viewer-name" title={attachment.fileName}>
            {attachment.fileName}
          </span>
          <span className="image-viewer-size">{formatFileSize(attachment.size)}</span>
          <IconButton
            label="Close"
            icon={CloseIcon}
            className="image-viewer-close"
            onClick={onClose}
          />
        </div>
        <div className="image-viewer-stage">
          <img className="image-viewer-image" src={url} alt={attachment.fileName} />
        </div>
      </div>
    </Dialog>
  );
}
