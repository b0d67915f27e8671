// Domain records and their normalisers. Every object from the service passes through one of
// these before any view sees it: they take anything, never throw, and fill every default.

import {
  IdeaRoutes,
  IdeaStatuses,
  IssueSeverities,
  IssueStatuses,
  IssueTypes,
  TaskPriorities,
  TaskStatuses,
  type IdeaRoute,
  type IdeaStatus,
  type IdeaVisibility,
  type IssueSeverity,
  type IssueStatus,
  type IssueType,
  type TaskPriority,
  type TaskStatus,
} from './enums';
import {
  arrayOrEmpty,
  asRecord,
  dateKeyOrNull,
  idText,
  isPresent,
  isRecord,
  nonEmptyTextOrNull,
  numberOrNull,
  text,
  textOrNull,
  type JsonRecord,
} from './json';
import { richTextToPlain } from './richText';

export interface TaskProjectRef {
  id: string;
  name: string;
  color: string | null;
  status?: string;
}

export interface TaskParentRef {
  id: string;
  title: string;
}

export interface TaskAssignee {
  id: string;
  name: string;
}

export interface Task {
  id: string;
  title: string;
  description: string | null;
  status: TaskStatus;
  priority: TaskPriority;
  /** Local date key (YYYY-MM-DD) or null. */
  dueDate: string | null;
  progress: number;
  completedAt: string | null;
  project: TaskProjectRef;
  parent: TaskParentRef | null;
  hasSubtasks?: boolean;
  openSubtaskCount?: number;
  sourceUrl: string | null;
  /** As the service sent it; read it as a truth value. */
  isRecurring?: unknown;
  assignee?: TaskAssignee;
}

export interface Project {
  id: string;
  name: string;
  status: string;
  /** Absent when the signed-in user's id is not known. */
  isMine?: boolean;
  color: string | null;
  progress: number | null;
  startDate: string | null;
  endDate: string | null;
  description: string | null;
  taskCount: number | null;
  ownerName: string | null;
}

export interface Person {
  id: string;
  name: string;
  email: string;
  isAgentPersona: boolean;
}

export interface CommentAuthor {
  id: string;
  name: string;
  email: string;
  avatar: string | null;
  isAgentPersona: boolean;
}

export interface Comment {
  id: string;
  content: string;
  createdAt: string;
  threadKind: 'AGENT' | null;
  author: CommentAuthor;
}

export interface AttachmentUploader {
  id: string;
  name: string;
  /** As the service sent it. */
  avatar: unknown;
  isAgentPersona: boolean;
}

export interface Attachment {
  id: string;
  fileName: string;
  mimeType: string;
  size: number;
  createdAt: string;
  uploadedBy: AttachmentUploader | null;
}

export interface IssuePerson {
  id: string;
  name: string;
  avatar: string | null;
  isAgentPersona: boolean;
}

export interface Issue {
  id: string;
  projectId: string | null;
  title: string;
  description: string | null;
  type: IssueType;
  severity: IssueSeverity;
  status: IssueStatus;
  reportedAt: string;
  targetResolutionAt: string | null;
  resolvedAt: string | null;
  resolution: string | null;
  updateRevision: number;
  reporter: IssuePerson | null;
  owner: IssuePerson | null;
  linkedTaskId: string | null;
  linkedRiskId: string | null;
  linkedCrId: string | null;
  projectName: string | null;
}

export interface Idea {
  id: string;
  title: string;
  description: string | null;
  status: IdeaStatus;
  projectId: string | null;
  projectName: string | null;
  sourceUrl: string | null;
  visibility: IdeaVisibility;
  debateOpenedAt: string | null;
  recommendedRoute: IdeaRoute | null;
  /** A JSON document kept as text; read it with parseIdeaFeedback. */
  aiFeedback: string | null;
  updateRevision: number;
  createdAt: string;
}

export interface IdeaFeedback {
  critique: string;
  strategicAlignment?: string;
  questions: string[];
  nextStep?: string;
  recommendedRoute: IdeaRoute | null;
  routeReason: string;
}

export interface CompanionNotification {
  id: string;
  type: string;
  title: string;
  body: string | null;
  read: boolean;
  createdAt: string;
  kind: string | null;
  taskId: string | null;
  issueId: string | null;
  projectId: string | null;
  projectName: string | null;
}

export interface OrgUser {
  id: string;
  name: string;
  email: string;
}

export interface OrgIdentity {
  id: string;
  name: string;
  logo: string | null;
  currentUser: OrgUser | null;
}

/** The per-workspace session record kept by the shell's secure store. */
export interface StoredToken {
  access_token: string;
  /** Milliseconds since the epoch. */
  expires_at: number;
  org_id: string;
  org_name: string;
  /** May be empty for sessions saved before the user was known. */
  user_id: string;
  email: string;
  client_id: string;
}

const exactlyTrue = (value: unknown): boolean => value === true;

/** The value converted to a number when the result is finite, else null. */
function toFiniteNumber(value: unknown): number | null {
  try {
    const n = typeof value === 'symbol' ? NaN : Number(value);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}

export function normalizeTask(raw: unknown): Task {
  const r = asRecord(raw);
  const project = asRecord(r.project);
  const projectColor = textOrNull(project.color) ?? textOrNull(r.projectColor);
  const task: Task = {
    id: idText(r.id),
    title: text(r.title),
    description: textOrNull(r.description),
    status: TaskStatuses.parse(r.status),
    priority: TaskPriorities.parse(r.priority),
    dueDate: dateKeyOrNull(r.dueDate),
    progress: numberOrNull(r.progress) ?? 0,
    completedAt: textOrNull(r.completedAt),
    project: {
      id: isPresent(r.projectId) ? idText(r.projectId) : idText(project.id),
      name: isPresent(r.projectName) ? text(r.projectName) : text(project.name),
      color: projectColor,
    },
    parent: normalizeParent(r),
    sourceUrl: textOrNull(r.sourceUrl),
  };
  if (typeof project.status === 'string') task.project.status = project.status;
  if (typeof r.hasSubtasks === 'boolean') task.hasSubtasks = r.hasSubtasks;
  const openSubtasks = numberOrNull(r.openSubtaskCount);
  if (openSubtasks !== null) task.openSubtaskCount = openSubtasks;
  if (r.isRecurring !== undefined) task.isRecurring = r.isRecurring;
  else if (isPresent(r.recurringRule)) task.isRecurring = true;
  const assignee = asRecord(r.assignee);
  if (isPresent(assignee.id))
    task.assignee = { id: idText(assignee.id), name: text(assignee.name) };
  return task;
}

function normalizeParent(r: JsonRecord): TaskParentRef | null {
  const parent = asRecord(r.parent);
  if (isPresent(parent.id)) return { id: idText(parent.id), title: text(parent.title) };
  if (isPresent(r.parentId)) return { id: idText(r.parentId), title: text(r.parentTitle) };
  return null;
}

/** A project is mine when the user owns it or is one of its members (ids compared as text). */
export function isProjectMine(raw: unknown, userId: string): boolean {
  const r = asRecord(raw);
  const ownerId = isPresent(r.ownerId) ? r.ownerId : asRecord(r.owner).id;
  if (isPresent(ownerId) && idText(ownerId) === userId) return true;
  return arrayOrEmpty(r.members).some((entry) => {
    const member = asRecord(entry);
    const memberId = isPresent(member.userId) ? member.userId : asRecord(member.user).id;
    return isPresent(memberId) && idText(memberId) === userId;
  });
}

/** `userId` null or empty: `isMine` stays absent. */
export function normalizeProject(raw: unknown, userId?: string | null): Project {
  const r = asRecord(raw);
  const description = typeof r.description === 'string' ? r.description : '';
  const project: Project = {
    id: idText(r.id),
    name: text(r.name),
    status: text(r.status),
    color: textOrNull(r.color),
    progress: numberOrNull(r.progress),
    startDate: typeof r.startDate === 'string' ? r.startDate.slice(0, 10) : null,
    endDate: typeof r.endDate === 'string' ? r.endDate.slice(0, 10) : null,
    description: description.trim() !== '' ? description : null,
    taskCount: numberOrNull(asRecord(r._count).tasks),
    ownerName: textOrNull(asRecord(r.owner).name),
  };
  if (userId) project.isMine = isProjectMine(r, userId);
  return project;
}

export function normalizePerson(raw: unknown): Person {
  const r = asRecord(raw);
  return {
    id: idText(r.id),
    name: text(r.name),
    email: text(r.email),
    isAgentPersona: exactlyTrue(r.isAgentPersona),
  };
}

export function normalizeComment(raw: unknown): Comment {
  const r = asRecord(raw);
  const author = asRecord(r.author);
  return {
    id: idText(r.id),
    content: richTextToPlain(text(r.content)),
    createdAt: text(r.createdAt),
    threadKind: r.threadKind === 'AGENT' ? 'AGENT' : null,
    author: {
      id: idText(author.id),
      name: text(author.name),
      email: text(author.email),
      avatar: textOrNull(author.avatar),
      isAgentPersona: exactlyTrue(author.isAgentPersona),
    },
  };
}

export function normalizeAttachment(raw: unknown): Attachment {
  const r = asRecord(raw);
  const size = toFiniteNumber(r.size);
  let uploadedBy: AttachmentUploader | null = null;
  if (isRecord(r.uploadedBy)) {
    const u = r.uploadedBy;
    uploadedBy = {
      id: idText(u.id),
      name: typeof u.name === 'string' ? u.name : '',
      avatar: u.avatar === undefined ? null : u.avatar,
      isAgentPersona: exactlyTrue(u.isAgentPersona),
    };
  }
  return {
    id: idText(r.id),
    fileName: typeof r.fileName === 'string' ? r.fileName : 'file',
    mimeType: typeof r.mimeType === 'string' ? r.mimeType : 'application/octet-stream',
    size: size ?? 0,
    createdAt: typeof r.createdAt === 'string' ? r.createdAt : '',
    uploadedBy,
  };
}

/** Null unless an object whose `id` is text: a numeric id makes the whole reference null. */
export function normalizeIssuePerson(raw: unknown): IssuePerson | null {
  if (!isRecord(raw) || typeof raw.id !== 'string') return null;
  return {
    id: raw.id,
    name: typeof raw.name === 'string' ? raw.name : '',
    avatar: textOrNull(raw.avatar),
    isAgentPersona: exactlyTrue(raw.isAgentPersona),
  };
}

export function normalizeIssue(raw: unknown): Issue {
  const r = asRecord(raw);
  return {
    id: idText(r.id),
    projectId: isPresent(r.projectId) ? idText(r.projectId) : null,
    title: text(r.title),
    description: textOrNull(r.description),
    type: IssueTypes.parse(r.type),
    severity: IssueSeverities.parse(r.severity),
    status: IssueStatuses.parse(r.status),
    reportedAt: typeof r.reportedAt === 'string' ? r.reportedAt : '',
    targetResolutionAt: textOrNull(r.targetResolutionAt),
    resolvedAt: textOrNull(r.resolvedAt),
    resolution: textOrNull(r.resolution),
    updateRevision: numberOrNull(r.updateRevision) ?? 0,
    reporter: normalizeIssuePerson(r.reporter),
    owner: normalizeIssuePerson(r.owner),
    linkedTaskId: textOrNull(r.linkedTaskId),
    linkedRiskId: textOrNull(r.linkedRiskId),
    linkedCrId: textOrNull(r.linkedCrId),
    projectName: textOrNull(asRecord(r.project).name),
  };
}

export function normalizeIdea(raw: unknown): Idea {
  const r = asRecord(raw);
  return {
    id: idText(r.id),
    title: text(r.title),
    description: textOrNull(r.description),
    status: IdeaStatuses.parse(r.status),
    projectId: textOrNull(r.projectId),
    projectName: textOrNull(asRecord(r.project).name),
    sourceUrl: textOrNull(r.sourceUrl),
    visibility: r.visibility === 'SHARED' || r.visibility === 'ORG' ? r.visibility : 'PRIVATE',
    debateOpenedAt: textOrNull(r.debateOpenedAt),
    recommendedRoute: IdeaRoutes.is(r.aiRecommendedRoute) ? r.aiRecommendedRoute : null,
    aiFeedback: textOrNull(r.aiFeedback),
    updateRevision: numberOrNull(r.updateRevision) ?? 0,
    createdAt: typeof r.createdAt === 'string' ? r.createdAt : '',
  };
}

/** The idea's feedback document, or null when it is empty, not JSON, or not an object. */
export function parseIdeaFeedback(aiFeedback: string | null | undefined): IdeaFeedback | null {
  if (!aiFeedback) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(aiFeedback);
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  const feedback: IdeaFeedback = {
    critique: text(parsed.critique),
    questions: arrayOrEmpty(parsed.questions).filter((q): q is string => typeof q === 'string'),
    recommendedRoute: IdeaRoutes.is(parsed.recommendedRoute) ? parsed.recommendedRoute : null,
    routeReason: text(parsed.routeReason),
  };
  if (typeof parsed.strategicAlignment === 'string') {
    feedback.strategicAlignment = parsed.strategicAlignment;
  }
  if (typeof parsed.nextStep === 'string') feedback.nextStep = parsed.nextStep;
  return feedback;
}

export function normalizeCompanionNotification(raw: unknown): CompanionNotification {
  const r = asRecord(raw);
  return {
    id: idText(r.id),
    type: text(r.type),
    title: text(r.title),
    body: nonEmptyTextOrNull(r.body),
    read: exactlyTrue(r.read),
    createdAt: typeof r.createdAt === 'string' ? r.createdAt : '',
    kind: nonEmptyTextOrNull(r.kind),
    taskId: nonEmptyTextOrNull(r.taskId),
    issueId: nonEmptyTextOrNull(r.issueId),
    projectId: nonEmptyTextOrNull(r.projectId),
    projectName: nonEmptyTextOrNull(r.projectName),
  };
}

export function normalizeOrgIdentity(raw: unknown): OrgIdentity {
  const r = asRecord(raw);
  const user = asRecord(r.currentUser);
  return {
    id: idText(r.id),
    name: text(r.name),
    logo: nonEmptyTextOrNull(r.logo),
    currentUser: isPresent(user.id)
      ? { id: idText(user.id), name: text(user.name), email: text(user.email) }
      : null,
  };
}

export type { IdeaRoute, IdeaStatus, IdeaVisibility, IssueSeverity, IssueStatus, IssueType };
export type { TaskPriority, TaskStatus };
