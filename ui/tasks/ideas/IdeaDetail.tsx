// One idea in the details pane: the AI's critique and suggested route, the status changes in
// play, and promotion into a task of a chosen project.

import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { ideaTransitions, IdeaStatuses, type IdeaStatus } from '../../core/enums';
import { ideaProjectLabel, pickableProjects } from '../../core/filters';
import { feedbackButtonLabel, isTerminalIdea, noFeedbackText, routeLabel } from '../../core/ideas';
import { ideaLink } from '../../core/links';
import { keys } from '../../core/queryKeys';
import { parseIdeaFeedback, type Idea, type Project } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import { track } from '../../core/track';
import { ProjectChooser } from '../../shared/ProjectChooser';
import { DetailHeader } from '../../shared/DetailHeader';
import { useIdea } from '../../state/ideaQueries';
import '../../shared/detailPane.css';
import './ideas.css';

export interface IdeaDetailProps {
  ideaId: string;
  orgId: string;
  client: ServiceClient;
  projects: readonly Project[];
  appBaseUrl: string;
  openExternal(url: string): void;
  onBack(): void;
  /** The idea became a task: the host shows the notice and closes the detail. */
  onPromoted(title: string): void;
}

export function IdeaDetail(props: IdeaDetailProps) {
  const { ideaId, orgId, client, onBack } = props;
  const query = useIdea(orgId, ideaId, client);
  if (!query.data) {
    const text = query.isPending
      ? 'Loading idea…'
      : query.isError
        ? failureMessage(query.error, 'load that idea')
        : 'That idea is no longer available.';
    return (
      <article className="idea-detail" aria-label="Idea">
        <div className="detail-body">
          <p className="detail-note" role={query.isError ? 'alert' : undefined}>
            {text}
          </p>
          {query.isPending ? null : (
            <button type="button" className="button-link idea-back-link" onClick={onBack}>
              Back to ideas
            </button>
          )}
        </div>
      </article>
    );
  }
  return <LoadedIdea key={query.data.id} idea={query.data} {...props} />;
}

function LoadedIdea({
  idea,
  orgId,
  client,
  projects,
  appBaseUrl,
  openExternal,
  onBack,
  onPromoted,
}: IdeaDetailProps & { idea: Idea }) {
  const queryClient = useQueryClient();
  const [error, setError] = useState<string | null>(null);
  const [fetching, setFetching] = useState(false);
  const [acting, setActing] = useState(false);
  const [projectId, setProjectId] = useState<string | null>(idea.projectId);
  const feedback = parseIdeaFeedback(idea.aiFeedback);
  const terminal = isTerminalIdea(idea);

  const show = (next: Idea) => {
    queryClient.setQueryData(keys.idea(orgId, idea.id), next);
    void queryClient.invalidateQueries({
      queryKey: keys.allIdeas(orgId),
      predicate: (q) => q.queryKey[2] !== 'one',
    });
  };

  const getFeedback = async () => {
    setError(null);
    setFetching(true);
    try {
      const result = await client.ideaFeedback(idea.id);
      show(result.idea);
      track('idea_feedback');
    } catch (err) {
      setError(failureMessage(err, 'get feedback'));
    } finally {
      setFetching(false);
    }
  };

  const act = async (send: () => Promise<Idea>, phrase: string, after?: (i: Idea) => void) => {
    setError(null);
    setActing(true);
    try {
      const next = await send();
      show(next);
      after?.(next);
    } catch (err) {
      setError(failureMessage(err, phrase));
    } finally {
      setActing(false);
    }
  };

  const changeStatus = (status: IdeaStatus) =>
    act(
      () => client.updateIdea(idea.id, { status, expectedUpdateRevision: idea.updateRevision }),
      'update the idea',
    );

  const promote = () =>
    act(
      async () => (await client.promoteIdea(idea.id, 'task', projectId)).idea,
      'promote the idea',
      () => {
        track('idea_promoted', { target: 'task' });
        onPromoted(idea.title);
      },
    );

  const statusLabel = IdeaStatuses.is(idea.status) ? IdeaStatuses.labels[idea.status] : idea.status;
  return (
    <article className="idea-detail" aria-label={`Idea: ${idea.title}`}>
      <DetailHeader heading="Idea" backLabel="Back to ideas" onBack={onBack}>
        <button
          type="button"
          className="button-link"
          onClick={() => openExternal(ideaLink(appBaseUrl, idea.id))}
        >
          Open in Brevora
        </button>
      </DetailHeader>
      <div className="detail-body">
        {error ? (
          <p className="detail-error" role="alert">
            {error}
          </p>
        ) : null}
        <h3 className="idea-title">{idea.title}</h3>
        <div className="idea-facts">
          <span className={`chip idea-status idea-status-${idea.status.toLowerCase()}`}>
            {statusLabel}
          </span>
          <span>{ideaProjectLabel(idea)}</span>
        </div>
        {idea.description ? <p className="idea-description">{idea.description}</p> : null}
        {idea.sourceUrl ? (
          <p className="idea-source" title={idea.sourceUrl}>
            {idea.sourceUrl}
          </p>
        ) : null}

        <section className="idea-section" aria-labelledby={`feedback-${idea.id}`}>
          <div className="idea-section-head">
            <h3 className="section-label" id={`feedback-${idea.id}`}>
              AI feedback
            </h3>
            {terminal ? null : (
              <button
                type="button"
                className="button-secondary button-small"
                disabled={fetching}
                onClick={() => void getFeedback()}
              >
                {feedbackButtonLabel(fetching, feedback !== null)}
              </button>
            )}
          </div>
          {feedback ? (
            <div className="idea-feedback">
              <p>{feedback.critique}</p>
              {feedback.strategicAlignment ? (
                <p>
                  <strong>Fit:</strong> {feedback.strategicAlignment}
                </p>
              ) : null}
              {feedback.questions.length > 0 ? (
                <ul>
                  {feedback.questions.map((q) => (
                    <li key={q}>{q}</li>
                  ))}
                </ul>
              ) : null}
              {feedback.nextStep ? (
                <p>
                  <strong>Next:</strong> {feedback.nextStep}
                </p>
              ) : null}
              {feedback.recommendedRoute ? (
                <p className="idea-route">
                  Suggests <strong>{routeLabel(feedback.recommendedRoute)}</strong>.{' '}
                  {feedback.routeReason}
                </p>
              ) : null}
            </div>
          ) : (
            <p className="detail-note">{noFeedbackText(idea.debateOpenedAt)}</p>
          )}
        </section>

        {terminal ? null : (
          <section className="idea-section" aria-labelledby={`real-${idea.id}`}>
            <h3 className="section-label" id={`real-${idea.id}`}>
              Make it real
            </h3>
            <div className="idea-promote">
              <ProjectChooser
                projects={pickableProjects(projects, projectId)}
                value={projectId}
                onChange={setProjectId}
                compact
                portal
                label="Project"
                placeholder="Choose a project…"
              />
              <button
                type="button"
                className="button-primary button-small"
                disabled={projectId === null || acting}
                onClick={() => void promote()}
              >
                Promote to task
              </button>
            </div>
            <p className="detail-note">
              Needs a business case? Open it in Brevora to send it to governance.
            </p>
          </section>
        )}

        {!terminal && ideaTransitions(idea.status).length > 0 ? (
          <div className="idea-moves" role="group" aria-label="Change status">
            {ideaTransitions(idea.status).map((status) => (
              <button
                key={status}
                type="button"
                className="button-secondary button-small"
                disabled={acting}
                onClick={() => void changeStatus(status)}
              >
                {IdeaStatuses.labels[status]}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </article>
  );
}
