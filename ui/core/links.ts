// Links into the service's web app. Ids in the path and every query value are percent-encoded.

const enc = encodeURIComponent;

function join(origin: string, path: string, query: readonly (readonly [string, string])[] = []) {
  const base = origin.replace(/\/+$/, '');
  const q = query.map(([name, value]) => `${name}=${enc(value)}`).join('&');
  return q ? `${base}${path}?${q}` : `${base}${path}`;
}

export function projectLink(origin: string, projectId: string): string {
  return join(origin, `/projects/${enc(projectId)}`);
}

export function taskLink(origin: string, projectId: string, taskId: string): string {
  return join(origin, `/projects/${enc(projectId)}`, [
    ['view', 'tasks'],
    ['task', taskId],
  ]);
}

/** An issue in a project opens in the project's issue view; a general issue in /issues. */
export function issueLink(
  origin: string,
  issue: { id: string; projectId: string | null | undefined },
): string {
  if (issue.projectId) {
    return join(origin, `/projects/${enc(issue.projectId)}`, [
      ['view', 'issues'],
      ['issue', issue.id],
    ]);
  }
  return join(origin, '/issues', [['issue', issue.id]]);
}

export function ideaLink(origin: string, ideaId: string): string {
  return join(origin, '/ideas', [['idea', ideaId]]);
}

/** A plain page of the web app, such as "/dashboard" or "/pricing". */
export function webAppPage(origin: string, path: string): string {
  return join(origin, path.startsWith('/') ? path : `/${path}`);
}
