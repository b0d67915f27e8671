// The focus brief's state and texts: the scope it asks about, the idle button's tooltip, the
// card's icon and the remaining-count line.

export interface BriefState {
  brief: string | null;
  loading: boolean;
  error: string | null;
  usedAi: boolean;
  remainingToday: number | null;
}

export const initialBriefState = (): BriefState => ({
  brief: null,
  loading: false,
  error: null,
  usedAi: false,
  remainingToday: null,
});

export type BriefAction =
  | { type: 'ask' }
  | { type: 'answer'; brief: string; usedAi: boolean; remainingToday: number | null }
  | { type: 'fail'; message: string }
  | { type: 'reset' };

/** A failure keeps the earlier brief (hidden while the error stands); an answer replaces all. */
export function briefReducer(state: BriefState, action: BriefAction): BriefState {
  switch (action.type) {
    case 'ask':
      return { ...state, loading: true, error: null };
    case 'answer':
      return {
        brief: action.brief,
        usedAi: action.usedAi,
        remainingToday: action.remainingToday,
        loading: false,
        error: null,
      };
    case 'fail':
      return { ...state, loading: false, error: action.message };
    case 'reset':
      return initialBriefState();
  }
}

/** "In {project}" for a filtered project with a non-blank name, else all of the user's work. */
export function briefScope(projectName: string | null | undefined): string {
  const name = projectName?.trim() ?? '';
  return name ? `In ${name}` : 'Across all your work';
}

export function briefTooltip(scope: string): string {
  return `Ask where to start, based on your overdue work and any agent waiting on you. ${scope}.`;
}

/** "{n} left today" once the service reports 3 or fewer, else nothing. */
export function remainingTodayText(remaining: number | null): string | null {
  return remaining !== null && remaining <= 3 ? `${remaining} left today` : null;
}

/** Whether the card replaces the idle button. */
export function showsBriefCard(asked: boolean, state: BriefState): boolean {
  return asked || state.brief !== null || state.error !== null;
}

export type BriefBody =
  | { kind: 'thinking' }
  | { kind: 'error'; message: string }
  | { kind: 'brief'; text: string }
  | { kind: 'empty' };

export function briefBody(state: BriefState): BriefBody {
  if (state.loading) return { kind: 'thinking' };
  if (state.error !== null) return { kind: 'error', message: state.error };
  if (state.brief !== null) return { kind: 'brief', text: state.brief };
  return { kind: 'empty' };
}

/** The footer shows when not loading and a brief or an error is present. */
export function showsBriefFooter(state: BriefState): boolean {
  return !state.loading && (state.brief !== null || state.error !== null);
}
