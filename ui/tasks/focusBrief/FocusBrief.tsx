// The focus brief under the task list's add-a-task field: one button until the user asks, then
// a card with the service's answer. A new project filter starts again from the button;
// `visible` hides it (offline, loading, nothing open) without dropping what it holds.

import { useEffect, useReducer, useRef, useState } from 'react';
import { today } from '../../core/clock';
import {
  briefBody,
  briefReducer,
  briefScope,
  briefTooltip,
  initialBriefState,
  remainingTodayText,
  showsBriefCard,
  showsBriefFooter,
} from '../../core/focusBrief';
import type { ServiceClient } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import { track } from '../../core/track';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';
import './focusBrief.css';

export interface FocusBriefProps {
  client: Pick<ServiceClient, 'focusBrief'>;
  /** The project the list is filtered to, if any. */
  projectId: string | null;
  projectName: string | null;
  visible: boolean;
}

export function FocusBrief({ client, projectId, projectName, visible }: FocusBriefProps) {
  const [state, dispatch] = useReducer(briefReducer, undefined, initialBriefState);
  const [asked, setAsked] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const [shownFor, setShownFor] = useState(projectId);
  // Answers to a request of an earlier scope, or of an unmounted brief, are dropped.
  const generation = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  if (shownFor !== projectId) {
    setShownFor(projectId);
    generation.current++;
    dispatch({ type: 'reset' });
    setAsked(false);
    setDismissed(false);
  }

  const scope = briefScope(projectId ? projectName : null);

  const ask = async () => {
    const mine = ++generation.current;
    setAsked(true);
    dispatch({ type: 'ask' });
    try {
      const answer = await client.focusBrief(today(), projectId);
      if (!live.current || mine !== generation.current) return;
      dispatch({
        type: 'answer',
        brief: answer.brief,
        usedAi: answer.usedAi,
        remainingToday: answer.remainingToday,
      });
      track('focus_brief_asked');
    } catch (err) {
      if (live.current && mine === generation.current) {
        dispatch({ type: 'fail', message: failureMessage(err, 'build your focus brief') });
      }
    }
  };

  if (!visible || dismissed) return null;

  if (!showsBriefCard(asked, state)) {
    return (
      <button
        type="button"
        className="focus-brief-ask"
        title={briefTooltip(scope)}
        onClick={() => void ask()}
      >
        <span aria-hidden="true">✨</span> What should I focus on?
      </button>
    );
  }

  const body = briefBody(state);
  const remaining = remainingTodayText(state.remainingToday);
  return (
    <section className="focus-brief-card" aria-label="Focus brief" aria-busy={state.loading}>
      <header className="focus-brief-header">
        <span className="focus-brief-icon" aria-hidden="true">
          {state.usedAi ? '✨' : '👍'}
        </span>
        <span className="focus-brief-title">Focus</span>
        <span className="focus-brief-scope">{scope}</span>
        <IconButton
          label="Dismiss focus brief"
          icon={CloseIcon}
          size="small"
          className="focus-brief-dismiss"
          onClick={() => setDismissed(true)}
        />
      </header>
      {body.kind === 'thinking' ? <p className="focus-brief-thinking">Thinking…</p> : null}
      {body.kind === 'error' ? (
        <p className="focus-brief-error" role="alert">
          {body.message}
        </p>
      ) : null}
      {body.kind === 'brief' ? <p className="focus-brief-text">{body.text}</p> : null}
      {showsBriefFooter(state) ? (
        <footer className="focus-brief-footer">
          <button type="button" className="button-link" onClick={() => void ask()}>
            Ask again
          </button>
          {remaining ? <span className="focus-brief-remaining">{remaining}</span> : null}
        </footer>
      ) : null}
    </section>
  );
}
