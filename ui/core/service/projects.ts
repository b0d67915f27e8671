// The workspace's projects and a project's members.

import { arrayOrEmpty, asRecord, isRecord } from '../json';
import { normalizePerson, normalizeProject, type Person, type Project } from '../records';
import type { RestClient } from '../restClient';
import { apiPath } from './path';

export interface ProjectList {
  projects: Project[];
  total: number;
}

export interface ProjectOps {
  listProjects(): Promise<ProjectList>;
  getProjectMembers(projectId: string): Promise<Person[]>;
}

export const PROJECTS_SHAPE_ERROR = 'The projects list came back in an unexpected shape.';

export function projectOps(rest: RestClient): ProjectOps {
  const json = rest.requestJson.bind(rest);
  return {
    async listProjects() {
      const userId = await rest.getUserId();
      const response = await json('/projects');
      const entries = Array.isArray(response)
        ? response
        : isRecord(response) && Array.isArray(response.data)
          ? (response.data as unknown[])
          : null;
      if (!entries) throw new Error(PROJECTS_SHAPE_ERROR);
      const projects = entries.map((entry) => normalizeProject(entry, userId));
      return { projects, total: projects.length };
    },

    async getProjectMembers(projectId) {
      const response = asRecord(await json(apiPath`/projects/${projectId}`));
      const seen = new Set<string>();
      const people: Person[] = [];
      for (const entry of arrayOrEmpty(response.members)) {
        const member = asRecord(entry);
        const person = normalizePerson(isRecord(member.user) ? member.user : member);
        if (person.id === '' || seen.has(person.id)) continue;
        seen.add(person.id);
        people.push(person);
      }
      return people;
    },
  };
}
