// Attachments of a task or an issue: list, upload, download and delete.

import { buildMultipartBody } from '../multipart';
import { normalizeAttachment, type Attachment } from '../records';
import type { RestClient } from '../restClient';
import { apiPath } from './path';
import { listFrom } from './shared';

export interface FileUpload {
  fileName: string;
  mimeType: string;
  bytes: Uint8Array;
}

export interface AttachmentOps {
  listTaskAttachments(taskId: string): Promise<Attachment[]>;
  uploadTaskAttachment(taskId: string, file: FileUpload): Promise<Attachment>;
  downloadTaskAttachment(taskId: string, attachmentId: string): Promise<Uint8Array>;
  deleteTaskAttachment(taskId: string, attachmentId: string): Promise<void>;
  listIssueAttachments(issueId: string): Promise<Attachment[]>;
  uploadIssueAttachment(issueId: string, file: FileUpload): Promise<Attachment>;
  downloadIssueAttachment(issueId: string, attachmentId: string): Promise<Uint8Array>;
  deleteIssueAttachment(issueId: string, attachmentId: string): Promise<void>;
}

export function attachmentOps(rest: RestClient): AttachmentOps {
  const json = rest.requestJson.bind(rest);
  const filesOf = (kind: 'tasks' | 'issues') => ({
    list: async (ownerId: string) =>
      listFrom(await json(apiPath`/${kind}/${ownerId}/attachments`)).map(normalizeAttachment),
    upload: async (ownerId: string, file: FileUpload) => {
      const multipart = buildMultipartBody('file', file.fileName, file.mimeType, file.bytes);
      return normalizeAttachment(
        await rest.upload(
          apiPath`/${kind}/${ownerId}/attachments`,
          multipart.body,
          multipart.contentType,
        ),
      );
    },
    download: (ownerId: string, attachmentId: string) =>
      rest.downloadBytes(apiPath`/${kind}/${ownerId}/attachments/${attachmentId}/download`),
    remove: async (ownerId: string, attachmentId: string) => {
      await json(apiPath`/${kind}/${ownerId}/attachments/${attachmentId}`, { method: 'DELETE' });
    },
  });
  const taskFiles = filesOf('tasks');
  const issueFiles = filesOf('issues');
  return {
    listTaskAttachments: taskFiles.list,
    uploadTaskAttachment: taskFiles.upload,
    downloadTaskAttachment: taskFiles.download,
    deleteTaskAttachment: taskFiles.remove,
    listIssueAttachments: issueFiles.list,
    uploadIssueAttachment: issueFiles.upload,
    downloadIssueAttachment: issueFiles.download,
    deleteIssueAttachment: issueFiles.remove,
  };
}
