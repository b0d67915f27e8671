// Reading pasted and chosen files: the clipboard's images and a file's bytes.

import { isPasteableImage } from '../../core/attachmentPaste';

export async function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

/** The pasted files: the clipboard's files, else its items that are pasteable images. */
export function pastedFiles(data: DataTransfer): File[] {
  const files = Array.from(data.files ?? []);
  if (files.length > 0) return files;
  const out: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file' || !isPasteableImage(item.type)) continue;
    const file = item.getAsFile();
    if (file) out.push(file);
  }
  return out;
}
