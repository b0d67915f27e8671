import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type KeyboardEvent,
  type Ref,
} from 'react';
import { today as clockToday } from '../../core/clock';
import { formatShortDate } from '../../core/dateKeys';
import { TaskPriorities } from '../../core/enums';
import { describeThrown, recordError } from '../../core/errorLog';
import { pickableProjects } from '../../core/filters';
import { captureFailureText } from '../../core/ideas';
import { currentPlatform, platformTexts } from '../../core/platform';
import {
  addedLinesText,
  addedText,
  chooseTarget,
  addFailureText,
  parseQuickAdd,
  pasteOffer,
  pasteOfferText,
  resetChosen,
  settleAiParse,
  type AiParseEnd,
  type QuickAddParse,
} from '../../core/quickAdd';
import type { Project } from '../../core/records';
import type { ParsedTask } from '../../core/serviceClient';
import { isServiceError } from '../../core/serviceError';
import { ProjectChooser } from '../../shared/ProjectChooser';
import './quickAdd.css';

export const FLASH_MS = 2_500;

export interface QuickAddFieldProps {
  /** Every project of the workspace; the field offers the pickable ones. */
  projects: readonly Project[];
  defaultProjectId: string | null;
  /** The task list's project filter; none in the quick-add window. */
  contextProjectId?: string | null;
  recentProjectIds: readonly string[];
  onCreate(parse: QuickAddParse, projectId: string): Promise<unknown>;
  onDefaultProjectChange(project: Project): void;
  onProjectUsed(projectId: string): void;
  /** Main window only: saves the text as an idea. */
  onCaptureIdea?(text: string): Promise<unknown>;
  /** Main window only: the service's parser. */
  onAiParse?(text: string): Promise<ParsedTask>;
  /** The quick-add window's look: no hint line, tight spacing, the project list over the window. */
  compact?: boolean;
  focusOnOpen?: boolean;
  disabled?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  /** Today's key; the clock's by default. */
  today?: () => string;
}

/** The sentence for the user; a failure the service did not word goes to the error log. */
function addFailed(failure: unknown, pasted: boolean): string {
  if (!isServiceError(failure)) {
    const { message, stack } = describeThrown(failure);
    recordError('error', message, stack);
  }
  return addFailureText(failure, pasted);
}

/** A short-lived line: shown, then gone after 2,500 ms; a new text restarts the time. */
function useFlash<T>(): [T | null, (value: T | null) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = (next: T | null) => {
    clearTimeout(timer.current);
    setValue(next);
    if (next !== null) timer.current = setTimeout(() => setValue(null), FLASH_MS);
  };
  return [value, show];
}

export function QuickAddField({
  projects,
  defaultProjectId,
  contextProjectId = null,
  recentProjectIds,
  onCreate,
  onDefaultProjectChange,
  onProjectUsed,
  onCaptureIdea,
  onAiParse,
  compact = false,
  focusOnOpen = false,
  disabled = false,
  inputRef,
  today = clockToday,
}: QuickAddFieldProps) {
  const [text, setText] = useState('');
  // Counts every change of the text, so a parse asked for older words can tell.
  const revision = useRef(0);
  const [parse, setParse] = useState<QuickAddParse | null>(null);
  const [fromAi, setFromAi] = useState(false);
  const [aiBusy, setAiBusy] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  // Null follows the context project, else the default one.
  const [picked, setPicked] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [capturing, setCapturing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [added, flashAdded] = useFlash<string>();
  const [ideaSaved, flashIdeaSaved] = useFlash<true>();
  const [pasted, setPasted] = useState<string[] | null>(null);

  const ownRef = useRef<HTMLInputElement | null>(null);
  const setInput = (node: HTMLInputElement | null) => {
    ownRef.current = node;
    if (typeof inputRef === 'function') inputRef(node);
    else if (inputRef) inputRef.current = node;
  };

  // A change of the list's project filter after the field appeared resets the choice.
  const lastContext = useRef(contextProjectId);
  useEffect(() => {
    if (lastContext.current !== contextProjectId) {
      lastContext.current = contextProjectId;
      setPicked(null);
    }
  }, [contextProjectId]);

  const chosenId = picked ?? resetChosen(contextProjectId, defaultProjectId);
  const target = useMemo(
    () => chooseTarget({ projects, chosenId, defaultId: defaultProjectId, parse }),
    [projects, chosenId, defaultProjectId, parse],
  );

  // Only open projects: a parse never sends a task to a completed or cancelled one.
  const parsable = useMemo(() => pickableProjects(projects), [projects]);

  const refocus = () => setTimeout(() => ownRef.current?.focus(), 0);

  const changeText = (value: string) => {
    revision.current += 1;
    setText(value);
  };

  const clear = () => {
    changeText('');
    setParse(null);
    setFromAi(false);
    setNotice(null);
    setError(null);
    setPicked(null);
  };

  const ownParse = (value: string) => parseQuickAdd(value, parsable, today());

  const runOwnParse = () => {
    setParse(ownParse(text));
    setFromAi(false);
    setNotice(null);
  };

  const runAiParse = async () => {
    if (!onAiParse) return;
    const asked = text;
    const askedRevision = revision.current;
    const own = ownParse(asked);
    setAiBusy(true);
    let end: AiParseEnd;
    try {
      end = { answer: await onAiParse(asked.trim()) };
    } catch (failure) {
      end = { failure };
    }
    setAiBusy(false);
    const settled = settleAiParse(askedRevision, revision.current, own, end, parsable);
    if (!settled) return;
    setParse(settled.parse);
    setFromAi(settled.fromAi);
    setNotice(settled.notice);
  };

  const add = async () => {
    const trimmed = text.trim();
    if (trimmed === '' || adding) return;
    const projectId = target.targetId;
    if (!projectId) {
      setError('Pick a project first.');
      return;
    }
    const draft = parse ?? { title: trimmed };
    setAdding(true);
    try {
      await onCreate(draft, projectId);
      onProjectUsed(projectId);
      clear();
      setPasted(null);
      flashAdded(addedText(draft.title));
      refocus();
    } catch (failure) {
      setError(addFailed(failure, false));
    } finally {
      setAdding(false);
    }
  };

  const addPasted = async () => {
    if (!pasted || adding) return;
    const fallbackId = target.targetId;
    if (!fallbackId) {
      setError('Pick a project first.');
      return;
    }
    setAdding(true);
    setError(null);
    let created = 0;
    try {
      for (const line of pasted) {
        const lineParse = ownParse(line);
        await onCreate(lineParse, lineParse.suggestedProjectId ?? fallbackId);
        created += 1;
      }
      onProjectUsed(fallbackId);
      setPasted(null);
      clear();
      flashAdded(addedLinesText(created));
      refocus();
    } catch (failure) {
      setPasted(pasted.slice(created));
      setError(addFailed(failure, true));
    } finally {
      setAdding(false);
    }
  };

  const captureIdea = async () => {
    const trimmed = text.trim();
    if (!onCaptureIdea || trimmed === '' || capturing) return;
    setCapturing(true);
    try {
      await onCaptureIdea(trimmed);
      changeText('');
      setParse(null);
      setFromAi(false);
      setPasted(null);
      setError(null);
      flashIdeaSaved(true);
    } catch (failure) {
      setError(captureFailureText(failure));
    } finally {
      setCapturing(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void add();
    } else if (e.key === 'Tab' && !e.shiftKey && text.trim() !== '' && parse === null) {
      e.preventDefault();
      runOwnParse();
    } else if (e.key === 'Escape') {
      clear();
      setPasted(null);
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const lines = pasteOffer(e.clipboardData.getData('text'));
    if (lines) {
      e.preventDefault();
      setPasted(lines);
    }
  };

  const edit = (value: string) => {
    changeText(value);
    setParse(null);
    setFromAi(false);
    setNotice(null);
    flashAdded(null);
  };

  const pick = (projectId: string | null) => {
    setPicked(projectId);
    const project = projects.find((p) => p.id === projectId);
    if (project) onDefaultProjectChange(project);
  };

  const blank = text.trim() === '';
  const inputDisabled = disabled || adding || capturing;
  const parseDisabled = blank || disabled || adding || aiBusy;
  const texts = platformTexts(currentPlatform());
  const dictation = texts.dictation ? ` · ${texts.dictation.quickAddHint}` : '';
  const hint = onAiParse ? `Tab: quick · ✨: AI${dictation}` : `Tab to parse${dictation}`;
  const todayKey = today();

  return (
    <div className={compact ? 'qa qa-compact' : 'qa'}>
      <div className="qa-row">
        <input
          ref={setInput}
          className="qa-input"
          type="text"
          aria-label="Add a task"
          placeholder="Add a task, then press Enter"
          value={text}
          disabled={inputDisabled}
          autoFocus={focusOnOpen}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => edit(e.target.value)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <button
          type="button"
          className="qa-icon-button"
          aria-label={onAiParse ? 'Parse with AI' : 'Parse this text'}
          title={
            onAiParse
              ? 'Parse with AI: date, priority and project'
              : 'Pull out the date and priority (Tab)'
          }
          disabled={parseDisabled}
          onClick={() => (onAiParse ? void runAiParse() : runOwnParse())}
        >
          {aiBusy ? '…' : '✨'}
        </button>
        {onCaptureIdea ? (
          <button
            type="button"
            className="qa-icon-button"
            aria-label="Save as idea"
            title="Save as an idea. Private to you until you share it. No project needed, and it never lands in your task list."
            disabled={blank || disabled || adding || capturing}
            onClick={() => void captureIdea()}
          >
            {capturing ? '…' : '💡'}
          </button>
        ) : null}
      </div>

      {pasted ? (
        <div className="qa-paste" role="group" aria-label="Pasted lines">
          <span>{pasteOfferText(pasted.length)}</span>
          <button
            type="button"
            className="qa-button qa-button-primary"
            disabled={adding}
            onClick={() => void addPasted()}
          >
            {adding ? 'Adding…' : `Add ${pasted.length}`}
          </button>
          <button
            type="button"
            className="qa-button"
            onClick={() => {
              setPasted(null);
              refocus();
            }}
          >
            Cancel
          </button>
        </div>
      ) : null}

      {parse ? (
        <div className="qa-preview" aria-label="Preview">
          <span className="qa-preview-label">Will add:</span>
          {fromAi ? (
            <span className="qa-chip qa-chip-ai" title="Parsed with AI">
              ✨ AI
            </span>
          ) : null}
          <span className="qa-preview-title">{parse.title}</span>
          {parse.dueDate ? (
            <span className="qa-chip qa-chip-date">
              {parse.dueDate === todayKey ? 'Today' : formatShortDate(parse.dueDate)}
            </span>
          ) : null}
          {parse.priority ? (
            <span className={`qa-chip qa-priority qa-priority-${parse.priority.toLowerCase()}`}>
              {TaskPriorities.label(parse.priority)}
            </span>
          ) : null}
        </div>
      ) : null}

      <div className="qa-project-line">
        <span className="qa-in">in</span>
        <ProjectChooser
          projects={target.offered}
          value={target.targetId}
          recentIds={recentProjectIds}
          disabled={inputDisabled}
          compact
          // The quick-add window is too small to hold the list below the field.
          portal={compact}
          onChange={pick}
        />
        {target.auto ? (
          <span className="qa-auto" title="Picked from your text">
            auto
          </span>
        ) : null}
        {compact ? null : <span className="qa-hint">{hint}</span>}
      </div>

      {notice ? (
        <p className="qa-message qa-notice" role="status">
          <span aria-hidden="true">⚠</span> {notice}
        </p>
      ) : null}
      {error ? (
        <p className="qa-message qa-error" role="alert">
          {error}
        </p>
      ) : null}
      {added && !error ? (
        <p className="qa-message qa-added" role="status">
          {added}
        </p>
      ) : null}
      {ideaSaved && !error ? (
        <p className="qa-message qa-added" role="status">
          <span aria-hidden="true">💡</span> Idea saved. It will not appear in your task list.
        </p>
      ) : null}
      {target.unlisted ? <p className="qa-message qa-warn">Pick a project to add to.</p> : null}
    </div>
  );
}
