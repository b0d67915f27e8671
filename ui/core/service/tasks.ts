// Task operations: the user's list, agents' tasks, a project's tasks and subtasks, and the
// changes of one task.

import type { TaskPriority, TaskStatus } from '../enums';
import { asRecord, idText, isPresent, numberOrNull } from '../json';
import { normalizeTask, type Task } from '../records';
import type { RestClient } from '../restClient';
import { apiPath } from './path';
import { buildQuery, builtOnce, listFrom, pick } from './shared';

export interface TaskList {
  tasks: Task[];
  total: number;
}

export interface NewTask {
  projectId: string;
  title: string;
  description?: string | null;
  status?: TaskStatus | null;
  priority?: TaskPriority | null;
  dueDate?: string | null;
  parentId?: string | null;
  assigneeId?: string | null;
  sourceUrl?: string | null;
}

export interface TaskChanges {
  title?: string;
  description?: string | null;
  dueDate?: string | null;
  priority?: TaskPriority;
  status?: TaskStatus;
  progress?: number;
  assigneeId?: string | null;
}

export interface TaskOps {
  listMyTasks(query?: {
    limit?: number;
    search?: string;
    includeDoneSince?: string;
  }): Promise<TaskList>;
  listDelegatedToAgents(query?: { limit?: number; includeDoneSince?: string }): Promise<TaskList>;
  listProjectTasks(projectId: string, limit?: number, page?: number): Promise<TaskList>;
  findProjectTask(projectId: string, taskId: string): Promise<Task | null>;
  listSubtasks(projectId: string, parentId: string): Promise<Task[]>;
  createTask(input: NewTask): Promise<Task>;
  updateTask(id: string, changes: TaskChanges): Promise<Task>;
  completeTask(id: string): Promise<Task>;
  reopenTask(id: string): Promise<Task>;
  reassignTask(id: string, assigneeId: string | null): Promise<Task>;
  deleteTask(id: string): Promise<void>;
}

const PROJECT_TASK_PAGE = 200;
const PROJECT_TASK_MAX_PAGES = 10;

export function taskOps(rest: RestClient): TaskOps {
  const json = rest.requestJson.bind(rest);

  const tasksFrom = (response: unknown): TaskList => {
    const tasks = listFrom(response).map(normalizeTask);
    return { tasks, total: tasks.length };
  };

  // A polled list answered again is the list built before: the same task objects.
  const polledList = builtOnce(tasksFrom);
  const polledTasks = async (path: string): Promise<TaskList> =>
    polledList(await json(path, { reuse: true }));

  async function listProjectTasks(
    projectId: string,
    limit = PROJECT_TASK_PAGE,
    page = 1,
  ): Promise<TaskList> {
    const query = buildQuery([
      ['projectId', projectId],
      ['page', page],
      ['limit', limit],
    ]);
    const response = await json(`/tasks${query}`);
    const tasks = listFrom(response, 'data').map(normalizeTask);
    const total = numberOrNull(asRecord(response).total);
    return { tasks, total: total ?? tasks.length };
  }

  async function updateTask(id: string, changes: TaskChanges): Promise<Task> {
    const body = pick(changes, [
      'title',
      'description',
      'dueDate',
      'priority',
      'status',
      'progress',
      'assigneeId',
    ]);
    return normalizeTask(await json(apiPath`/tasks/${id}`, { method: 'PUT', body }));
  }

  return {
    async listMyTasks({ limit = 50, search, includeDoneSince } = {}) {
      const query = buildQuery([
        ['limit', limit],
        ['search', search],
        ['includeDoneSince', includeDoneSince],
      ]);
      return polledTasks(`/tasks/mine${query}`);
    },

    async listDelegatedToAgents({ limit = 25, includeDoneSince } = {}) {
      const query = buildQuery([
        ['limit', limit],
        ['includeDoneSince', includeDoneSince],
      ]);
      return polledTasks(`/tasks/delegated-to-agents${query}`);
    },

    listProjectTasks,

    async findProjectTask(projectId, taskId) {
      for (let page = 1; page <= PROJECT_TASK_MAX_PAGES; page += 1) {
        const { tasks, total } = await listProjectTasks(projectId, PROJECT_TASK_PAGE, page);
        const found = tasks.find((t) => t.id === taskId);
        if (found) return found;
        if (tasks.length < PROJECT_TASK_PAGE || page * PROJECT_TASK_PAGE >= total) return null;
      }
      return null;
    },

    async listSubtasks(projectId, parentId) {
      const response = await json(
        `/tasks${buildQuery([
          ['projectId', projectId],
          ['parentId', parentId],
        ])}`,
      );
      return listFrom(response)
        .filter((entry) => {
          const r = asRecord(entry);
          const parent = isPresent(r.parentId) ? r.parentId : asRecord(r.parent).id;
          return isPresent(parent) && idText(parent) === parentId;
        })
        .map(normalizeTask);
    },

    async createTask(input) {
      // With no assignee given, a new task goes to the signed-in user when their id is known.
      const assigneeId =
        input.assigneeId !== undefined ? input.assigneeId : ((await rest.getUserId()) ?? undefined);
      const body = {
        projectId: input.projectId,
        title: input.title,
        ...pick({ ...input, assigneeId }, [
          'description',
          'status',
          'priority',
          'dueDate',
          'parentId',
          'assigneeId',
          'sourceUrl',
        ]),
      };
      return normalizeTask(await json('/tasks', { method: 'POST', body }));
    },

    updateTask,
    completeTask: (id) => updateTask(id, { status: 'DONE', progress: 100 }),
    reopenTask: (id) => updateTask(id, { status: 'IN_PROGRESS' }),
    reassignTask: (id, assigneeId) => updateTask(id, { assigneeId }),

    async deleteTask(id) {
      await json(apiPath`/tasks/${id}`, { method: 'DELETE' });
    },
  };
}
