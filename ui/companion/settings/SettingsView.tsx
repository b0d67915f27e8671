// The settings view: every control writes its key of the settings record at once. It mirrors
// the shell's launch-at-login state and shows the version, the update row and feedback entry.

import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { platformTexts } from '../../core/platform';
import type { ChooserProject } from '../../core/projectChooser';
import { POLL_SECONDS_CHOICES, type Settings, type ThemeSetting } from '../../core/settings';
import {
  HOURS,
  hotkeyNote,
  hourLabel,
  launchSwitch,
  parseStartupState,
  quietHoursNote,
  refreshLabel,
  type HotkeyProblem,
  type StartupState,
} from '../../core/settingsView';
import { ProjectChooser } from '../../shared/ProjectChooser';
import { desktopSettingsShell, type SettingsShell } from '../../state/settingsShell';
import { UpdatePanel, type UpdateChannel } from '../updatePanel/UpdatePanel';
import './settings.css';

export interface SettingsViewProps {
  settings: Settings;
  write(changes: Partial<Settings>): void;
  /** The listed projects (no completed or cancelled ones). */
  projects: readonly ChooserProject[];
  onClose(): void;
  /** Shown as the "Send feedback" row when given. */
  onOpenFeedback?: () => void;
  /** The quick-add hotkey the shell could not register, and why. */
  hotkeyProblem: HotkeyProblem | null;
  shell?: SettingsShell;
  /** Loads the update channel (tests give their own). */
  loadUpdater?: () => Promise<UpdateChannel>;
}

function Row({
  label,
  hint,
  labelId,
  children,
}: {
  label: string;
  hint?: ReactNode;
  labelId?: string;
  children?: ReactNode;
}) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <div className="settings-row-label" id={labelId}>
          {label}
        </div>
        {hint ? <div className="settings-row-hint">{hint}</div> : null}
      </div>
      {children ? <div className="settings-row-control">{children}</div> : null}
    </div>
  );
}

function Switch({
  label,
  hint,
  checked,
  disabled = false,
  onChange,
}: {
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(on: boolean): void;
}) {
  const id = useId();
  return (
    <Row label={label} hint={hint} labelId={id}>
      <button
        type="button"
        role="switch"
        className="settings-switch"
        aria-checked={checked}
        aria-labelledby={id}
        disabled={disabled}
        onClick={() => onChange(!checked)}
      >
        <span className="settings-switch-knob" aria-hidden="true" />
      </button>
    </Row>
  );
}

function HourSelect({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number;
  onChange(hour: number): void;
}) {
  return (
    <select
      className="select-input"
      aria-label={label}
      value={value}
      onChange={(event) => onChange(Number(event.target.value))}
    >
      {HOURS.map((h) => (
        <option key={h} value={h}>
          {hourLabel(h)}
        </option>
      ))}
    </select>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h2 id={id}>{title}</h2>
      <div className="settings-card">{children}</div>
    </section>
  );
}

const THEMES: readonly { value: ThemeSetting; label: string }[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

export function SettingsView({
  settings,
  write,
  projects,
  onClose,
  onOpenFeedback,
  hotkeyProblem,
  shell = desktopSettingsShell,
  loadUpdater,
}: SettingsViewProps) {
  const texts = platformTexts();
  const [startup, setStartup] = useState<StartupState | null>(null);
  const [changing, setChanging] = useState(false);
  const [version, setVersion] = useState('');
  const live = useRef(true);
  const stored = useRef(settings.launchAtStartup);
  stored.current = settings.launchAtStartup;
  const writeRef = useRef(write);
  writeRef.current = write;

  useEffect(() => {
    live.current = true;
    shell.getStartupState().then(
      (raw) => {
        const state = parseStartupState(raw);
        if (!live.current || !state) return;
        setStartup(state);
        if (state.enabled !== stored.current) writeRef.current({ launchAtStartup: state.enabled });
      },
      () => {},
    );
    shell.appVersion().then(
      (v) => live.current && setVersion(v),
      () => {},
    );
    return () => {
      live.current = false;
    };
  }, [shell]);

  const toggleLaunch = async (enabled: boolean) => {
    setChanging(true);
    try {
      const state = parseStartupState(await shell.setStartupEnabled(enabled));
      if (live.current && state) {
        setStartup(state);
        write({ launchAtStartup: state.enabled });
      }
    } catch {
      // The switch stays at the known state.
    } finally {
      if (live.current) setChanging(false);
    }
  };

  const launch = launchSwitch(startup, settings.launchAtStartup, changing, texts);
  const note = hotkeyNote(hotkeyProblem, texts);
  const mod = texts.modKey;

  return (
    <div className="settings-view">
      <header className="page-header">
        <button type="button" className="page-back" onClick={onClose}>
          <span aria-hidden="true">‹</span> Back
        </button>
        <h1>Settings</h1>
      </header>
      <div className="settings-body">
        <Section title="Quick add">
          <Row
            label="Default project"
            hint="Where a quick-added task lands when its text names no project."
          >
            <ProjectChooser
              projects={projects}
              value={settings.defaultProjectId}
              recentIds={settings.recentProjectIds}
              allowNone
              sentinelLabel="First project"
              placeholder="First project"
              label="Default project"
              portal
              align="right"
              onChange={(id) => {
                const project = id === null ? null : projects.find((p) => p.id === id);
                write({
                  defaultProjectId: project ? project.id : null,
                  defaultProjectName: project ? project.name : null,
                });
              }}
            />
          </Row>
          <p className={note.warning ? 'settings-note settings-note-warning' : 'settings-note'}>
            {note.parts.map((part, i) => {
              if (!part.key) return <span key={i}>{part.text}</span>;
              // The shortcut's parts read as one key cap: "Ctrl" and "+Shift+Space".
              if (note.parts[i - 1]?.key) return null;
              const run = note.parts.slice(i);
              const end = run.findIndex((p) => !p.key);
              const keys = (end < 0 ? run : run.slice(0, end)).map((p) => p.text).join('');
              return <kbd key={i}>{keys}</kbd>;
            })}
          </p>
        </Section>

        <Section title="Agents">
          <Switch
            label="Tell me when an agent is blocked"
            hint="A notification the moment work you delegated gets stuck."
            checked={settings.agentAlertsEnabled}
            onChange={(on) => write({ agentAlertsEnabled: on })}
          />
          {settings.agentAlertsEnabled ? (
            <Row label="Quiet hours" hint="No agent notifications during this window.">
              <span className="settings-hours">
                <HourSelect
                  label="Quiet hours start"
                  value={settings.quietHoursStart}
                  onChange={(h) => write({ quietHoursStart: h })}
                />
                <span aria-hidden="true">to</span>
                <HourSelect
                  label="Quiet hours end"
                  value={settings.quietHoursEnd}
                  onChange={(h) => write({ quietHoursEnd: h })}
                />
              </span>
            </Row>
          ) : null}
          <p className="settings-note">
            {quietHoursNote(settings.quietHoursStart, settings.quietHoursEnd)}
          </p>
        </Section>

        <Section title="Reminders">
          <Switch
            label="Daily reminder"
            hint="A notification with what's due, once a day."
            checked={settings.remindersEnabled}
            onChange={(on) => write({ remindersEnabled: on })}
          />
          {settings.remindersEnabled ? (
            <Row label="Remind at">
              <HourSelect
                label="Remind at"
                value={settings.reminderHour}
                onChange={(h) => write({ reminderHour: h })}
              />
            </Row>
          ) : null}
          <p className="settings-note">Reminders are best-effort while the app is running.</p>
        </Section>

        <Section title="App">
          <Switch
            label="Launch at startup"
            hint={launch.hint}
            checked={launch.checked}
            disabled={launch.disabled}
            onChange={(on) => void toggleLaunch(on)}
          />
          <Row label="Refresh every">
            <select
              className="select-input"
              aria-label="Refresh every"
              value={settings.pollSeconds}
              onChange={(event) => write({ pollSeconds: Number(event.target.value) })}
            >
              {POLL_SECONDS_CHOICES.map((s) => (
                <option key={s} value={s}>
                  {refreshLabel(s)}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Theme">
            <span className="settings-theme" role="group" aria-label="Theme">
              {THEMES.map((t) => (
                <button
                  key={t.value}
                  type="button"
                  className="toggle-button"
                  aria-pressed={settings.theme === t.value}
                  onClick={() => write({ theme: t.value })}
                >
                  {t.label}
                </button>
              ))}
            </span>
          </Row>
          <p className="settings-note">{texts.themeNote}</p>
        </Section>

        <Section title="AI">
          <Row
            label="Draft a reply to a blocked agent"
            hint={
              <>
                On any task with an agent: open it, then press Draft a reply (or <kbd>{mod}</kbd>
                +Shift+D) in the comment box. The draft is inserted for you to edit, never sent.
              </>
            }
          />
          <Row
            label="Understand what you type"
            hint={
              'The sparkle button beside "Add a task" turns e.g. "ship the beta by Friday, high priority" into a dated, prioritized task.'
            }
          />
          <p className="settings-note">
            Drafts are limited to 40 a day per person and 5 an hour per task, and both features
            spend your organization&apos;s AI allowance. You are warned before a limit, and told
            when a reached one lifts.
          </p>
        </Section>

        <Section title="About">
          <Row label="Brevora Tasks" hint={version ? `Version ${version}` : undefined} />
          {texts.showsUpdateRow ? <UpdatePanel load={loadUpdater} /> : null}
          {texts.updatesNote ? <p className="settings-note">{texts.updatesNote}</p> : null}
          {onOpenFeedback ? (
            <button
              type="button"
              className="settings-row settings-link-row"
              onClick={onOpenFeedback}
            >
              <span className="settings-row-label">Send feedback</span>
              <span className="settings-chevron" aria-hidden="true">
                ›
              </span>
            </button>
          ) : null}
        </Section>
      </div>
    </div>
  );
}
