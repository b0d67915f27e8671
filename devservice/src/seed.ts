import type { BlobStore } from './blobs.js';
import type { Db } from './db.js';
import { makePdf, makePng } from './files.js';
import { addDays, dateKey, prng } from './util.js';

export const DEMO_ORG = { id: 'org_northwind', name: 'Northwind Studio' } as const;
export const DEMO_USER = {
  id: 'usr_dana',
  name: 'Dana Whitfield',
  email: 'dana@northwind.test',
} as const;

const PEOPLE: Array<[id: string, name: string, email: string, agent: boolean]> = [
  [DEMO_USER.id, DEMO_USER.name, DEMO_USER.email, false],
  ['usr_marcus', 'Marcus Chen', 'marcus@northwind.test', false],
  ['usr_priya', 'Priya Raman', 'priya@northwind.test', false],
  ['usr_tomas', 'Tomas Ortega', 'tomas@northwind.test', false],
  ['usr_aisha', 'Aisha Bello', 'aisha@northwind.test', false],
  ['usr_jonas', 'Jonas Weber', 'jonas@northwind.test', false],
  ['usr_atlas', 'Atlas', 'atlas.agent@northwind.test', true],
  ['usr_quill', 'Quill', 'quill.agent@northwind.test', true],
];
const TEAMMATES = ['usr_marcus', 'usr_priya', 'usr_tomas', 'usr_aisha', 'usr_jonas'];
const AGENTS = ['usr_atlas', 'usr_quill'];

interface ProjectSeed {
  id: string;
  name: string;
  description: string;
  status: string;
  color: string;
  progress: number;
  start: number;
  end: number;
  owner: string;
  members: string[];
  titles: string[];
}

const PROJECTS: ProjectSeed[] = [
  {
    id: 'prj_website',
    name: 'Website relaunch',
    description: 'New marketing site on the headless CMS, with the refreshed brand.',
    status: 'ACTIVE',
    color: '#4F46E5',
    progress: 62,
    start: -40,
    end: 25,
    owner: DEMO_USER.id,
    members: [DEMO_USER.id, 'usr_marcus', 'usr_priya', 'usr_atlas', 'usr_quill'],
    titles: [
      'Review homepage hero copy',
      'Approve pricing page layout',
      'Write launch blog post',
      'Set up redirects from old URLs',
      'Check accessibility of the navigation',
      'Pick photography for the About page',
      'Sign off on footer links',
      'Brief the agency on case studies',
      'Test the contact form end to end',
      'Prepare SEO metadata for top pages',
      'Compress hero images',
      'Review cookie banner wording',
      'Plan the launch-day checklist',
      'Migrate customer testimonials',
      'Update the careers page',
      'Draft the press release',
      'Review analytics events',
      'QA the site on mobile Safari',
    ],
  },
  {
    id: 'prj_mobile',
    name: 'Mobile app 2.0',
    description: 'Offline mode, new onboarding and the redesigned task list.',
    status: 'ACTIVE',
    color: '#0EA5E9',
    progress: 35,
    start: -60,
    end: 70,
    owner: 'usr_marcus',
    members: ['usr_marcus', DEMO_USER.id, 'usr_tomas', 'usr_jonas', 'usr_atlas'],
    titles: [
      'Review offline sync design',
      'Write release notes for beta 3',
      'Triage TestFlight feedback',
      'Decide on push notification defaults',
      'Review the new onboarding screens',
      'Sync with support on known crashes',
      'Prepare the app store screenshots',
      'Check translations for German',
      'Plan the beta group expansion',
      'Review dark mode colours',
      'Estimate widget support',
      'Update the privacy nutrition label',
      'Prioritise the bug backlog',
      'Walk through the tablet layout',
      'Agree on the crash-free target',
      'Collect quotes from beta testers',
    ],
  },
  {
    id: 'prj_onboarding',
    name: 'Customer onboarding',
    description: 'Shorter time to first value for new workspaces.',
    status: 'ACTIVE',
    color: '#10B981',
    progress: 78,
    start: -90,
    end: 14,
    owner: 'usr_priya',
    members: ['usr_priya', DEMO_USER.id, 'usr_aisha', 'usr_quill'],
    titles: [
      'Record the welcome video',
      'Rewrite the first-run checklist',
      'Call three new customers',
      'Review the onboarding email sequence',
      'Update the help centre article',
      'Analyse activation funnel',
      'Prepare the template gallery',
      'Interview the support lead',
      'Draft the webinar agenda',
      'Fix the broken import guide link',
      'Review in-app tooltips',
      'Share onboarding metrics with the team',
      'Plan the customer advisory call',
      'Write the sample project content',
    ],
  },
  {
    id: 'prj_campaign',
    name: 'Spring campaign',
    description: 'Plan the spring product campaign across email, social and events.',
    status: 'PLANNING',
    color: '#F59E0B',
    progress: 5,
    start: 10,
    end: 95,
    owner: 'usr_aisha',
    members: ['usr_aisha', DEMO_USER.id, 'usr_priya'],
    titles: [
      'Draft campaign brief',
      'Shortlist event venues',
      'Define the target segments',
      'Estimate the paid social budget',
      'Book the photographer',
      'Outline the email series',
      'Collect customer stories',
      'Plan the partner co-marketing',
      'Set campaign KPIs',
      'Create the campaign calendar',
    ],
  },
  {
    id: 'prj_infra',
    name: 'Infrastructure upgrade',
    description: 'Database upgrade and the move to the new region.',
    status: 'ON_HOLD',
    color: '#64748B',
    progress: 40,
    start: -120,
    end: 60,
    owner: 'usr_jonas',
    members: ['usr_jonas', 'usr_tomas'],
    titles: [
      'Benchmark the new database version',
      'Plan the maintenance window',
      'Update the runbook',
      'Review backup retention',
      'Test failover in staging',
    ],
  },
  {
    id: 'prj_brand',
    name: 'Brand refresh',
    description: 'New logo, palette and type scale.',
    status: 'COMPLETED',
    color: '#EC4899',
    progress: 100,
    start: -200,
    end: -30,
    owner: DEMO_USER.id,
    members: [DEMO_USER.id, 'usr_aisha'],
    titles: [
      'Approve final logo files',
      'Publish the brand guidelines',
      'Order new business cards',
      'Update slide templates',
      'Replace social avatars',
    ],
  },
  {
    id: 'prj_partner',
    name: 'Partner portal',
    description: 'Self-service portal for resellers. Cancelled after the strategy review.',
    status: 'CANCELLED',
    color: '#EF4444',
    progress: 20,
    start: -150,
    end: -20,
    owner: 'usr_tomas',
    members: ['usr_tomas', 'usr_marcus'],
    titles: ['Gather reseller requirements', 'Draft portal wireframes', 'Estimate build cost'],
  },
  {
    id: 'prj_ops',
    name: 'Team operations',
    description: 'Recurring rituals, hiring and the everyday running of the studio.',
    status: 'ACTIVE',
    color: '#8B5CF6',
    progress: 50,
    start: -365,
    end: 365,
    owner: DEMO_USER.id,
    members: [DEMO_USER.id, ...TEAMMATES, ...AGENTS],
    titles: [
      'Prepare the weekly team update',
      'Approve expense reports',
      'Review the hiring pipeline',
      'Book the team offsite',
      'Renew software licences',
      'Update the on-call rota',
      'Plan one-to-ones for next month',
      'Check the quarterly budget',
      'Write the monthly newsletter',
      'Review the vendor contract',
      'Clean up the shared drive',
      'Interview the design candidate',
      'Prepare the board update',
      'Order equipment for the new hire',
      'Send the customer satisfaction survey',
      'Review the security training status',
      'Update the holiday calendar',
      'Reply to the accountant',
      'Plan the quarterly retrospective',
      'Archive finished projects',
    ],
  },
];

const RECURRING: Record<string, string> = {
  'Prepare the weekly team update': 'FREQ=WEEKLY;BYDAY=FR',
  'Approve expense reports': 'FREQ=MONTHLY;BYMONTHDAY=1',
  'Write the monthly newsletter': 'FREQ=MONTHLY;BYMONTHDAY=15',
  'Update the on-call rota': 'FREQ=WEEKLY;BYDAY=MO',
  'Triage TestFlight feedback': 'FREQ=WEEKLY;BYDAY=TU',
};

const SUBTASKS: Record<string, string[]> = {
  'Plan the launch-day checklist': [
    'List the DNS changes',
    'Line up the social posts',
    'Agree on the rollback plan',
  ],
  'Prepare the app store screenshots': ['Capture iPhone screenshots', 'Capture iPad screenshots'],
  'Book the team offsite': ['Compare three venues', 'Collect dietary needs', 'Book travel'],
  'Prepare the board update': ['Pull revenue figures', 'Summarise hiring'],
};

const DELEGATED: Array<[agent: string, project: string, title: string, status: string]> = [
  ['usr_atlas', 'prj_website', 'Audit broken links on the old site', 'BLOCKED'],
  ['usr_quill', 'prj_onboarding', 'Draft the welcome email series', 'BLOCKED'],
  ['usr_atlas', 'prj_mobile', 'Summarise beta feedback by theme', 'IN_PROGRESS'],
  ['usr_quill', 'prj_website', 'Write alt text for the image library', 'IN_PROGRESS'],
  ['usr_atlas', 'prj_ops', 'Compare payroll providers', 'IN_PROGRESS'],
  ['usr_quill', 'prj_campaign', 'Draft the campaign tagline options', 'REVIEW'],
  ['usr_atlas', 'prj_ops', 'Research offsite venues near Lisbon', 'TODO'],
  ['usr_quill', 'prj_website', 'Proofread the pricing page', 'DONE'],
  ['usr_atlas', 'prj_mobile', 'Collect competitor release notes', 'DONE'],
  ['usr_quill', 'prj_ops', 'Summarise last quarter retrospective', 'DONE'],
];

const ISSUE_TITLES = [
  'Checkout page times out under load',
  'Staging certificate expires soon',
  'Design review slipped a week',
  'Only one reviewer for mobile releases',
  'Cloud costs above budget this month',
  'Partner wants single sign-on in scope',
  'Screenshots in help centre are outdated',
  'Payment provider API deprecation',
  'Printer in the office keeps jamming',
  'Crash on Android 12 when opening tasks',
  'Search results miss archived projects',
  'Launch date clashes with trade fair',
  'Contractor availability in December',
  'Translation vendor invoice disputed',
  'Scope creep on onboarding videos',
  'Broken images in newsletter archive',
  'Vendor delays the hardware delivery',
  'Login emails land in spam',
  'Slow dashboard for large workspaces',
  'Backup job failed twice this week',
  'Analytics double-counts page views',
  'Missing owner for the data retention policy',
  'Push notifications arrive late on iOS',
  'Budget approval pending from finance',
  'Test devices are out of date',
  'Accessibility audit found contrast issues',
  'Calendar sync duplicates events',
  'Marketing site CMS licence renewal',
  'Too many meetings for the design team',
  'Export to CSV drops special characters',
  'Dependency on the legacy auth service',
  'Support backlog above two days',
  'Office Wi-Fi drops in the afternoon',
  'Onboarding checklist skips step three',
  'Shared drive permissions too broad',
  'Release train blocked by flaky tests',
  'Customer data request overdue',
  'Event sponsor pulled out',
  'Icon set licence unclear',
  'Mobile beta group too small',
];

const ISSUE_STATUSES = [
  'OPEN',
  'INVESTIGATING',
  'BLOCKED',
  'RESOLVED',
  'CLOSED',
  'DEFERRED',
  'WONT_FIX',
];
const SEVERITIES = ['LOW', 'MEDIUM', 'HIGH', 'CRITICAL'];
const ISSUE_TYPES = [
  'OPERATIONAL',
  'TECHNICAL',
  'SCHEDULE',
  'RESOURCE',
  'BUDGET',
  'SCOPE',
  'QUALITY',
  'EXTERNAL',
  'OTHER',
];

interface IdeaSeed {
  title: string;
  description: string | null;
  status: string;
  project: string | null;
  visibility: string;
  author: string;
  feedback?: { route: string; critique: string; next: string; questions: string[] };
}

const IDEAS: IdeaSeed[] = [
  {
    title: 'Weekly digest email for stakeholders',
    description: 'A short Friday email with finished work and upcoming deadlines.',
    status: 'NEW',
    project: null,
    visibility: 'PRIVATE',
    author: DEMO_USER.id,
  },
  {
    title: 'Template gallery for new workspaces',
    description: 'Offer five ready-made project templates during onboarding.',
    status: 'EXPLORING',
    project: 'prj_onboarding',
    visibility: 'SHARED',
    author: DEMO_USER.id,
    feedback: {
      route: 'task',
      critique:
        'Clear value for new workspaces and cheap to try: the sample content already exists.',
      next: 'Pick the five templates with the support lead and ship them behind a flag.',
      questions: ['Which templates do trial users pick today?', 'Who maintains them?'],
    },
  },
  {
    title: 'Dark mode for the marketing site',
    description: null,
    status: 'PARKED',
    project: 'prj_website',
    visibility: 'PRIVATE',
    author: DEMO_USER.id,
    feedback: {
      route: 'park',
      critique: 'Nice to have, but it competes with the relaunch deadline for design time.',
      next: 'Revisit after the relaunch.',
      questions: [],
    },
  },
  {
    title: 'Customer advisory board',
    description: 'Quarterly call with eight customers to review the roadmap.',
    status: 'PROMOTED',
    project: 'prj_onboarding',
    visibility: 'ORG',
    author: DEMO_USER.id,
  },
  {
    title: 'Replace the office printer with a service',
    description: null,
    status: 'DROPPED',
    project: null,
    visibility: 'PRIVATE',
    author: DEMO_USER.id,
  },
  {
    title: 'Offline mode for the web app',
    description: 'Let people keep working on trains and planes.',
    status: 'EXPLORING',
    project: 'prj_mobile',
    visibility: 'ORG',
    author: 'usr_marcus',
    feedback: {
      route: 'proposal',
      critique: 'Large effort across teams; it needs a governance decision and a budget.',
      next: 'Write a one-page proposal with the cost of sync conflicts.',
      questions: ['How many users work offline weekly?', 'Which data must be available?'],
    },
  },
  {
    title: 'Four-day sprint before holidays',
    description: null,
    status: 'NEW',
    project: 'prj_ops',
    visibility: 'SHARED',
    author: 'usr_priya',
  },
  {
    title: 'Podcast with customers',
    description: 'Monthly 20-minute conversations about how teams plan their work.',
    status: 'PARKED',
    project: null,
    visibility: 'ORG',
    author: 'usr_aisha',
  },
  {
    title: 'Keyboard shortcuts cheat sheet',
    description: null,
    status: 'NEW',
    project: null,
    visibility: 'PRIVATE',
    author: DEMO_USER.id,
  },
  {
    title: 'Lunch and learn sessions',
    description: 'Every other Thursday, one person shares something they learned.',
    status: 'DROPPED',
    project: 'prj_ops',
    visibility: 'ORG',
    author: 'usr_jonas',
  },
  {
    title: 'Status page for the API',
    description: null,
    status: 'PROMOTED',
    project: null,
    visibility: 'SHARED',
    author: 'usr_tomas',
  },
  {
    title: 'Rename the mobile app',
    description: 'The current name clashes with a competitor in two markets.',
    status: 'NEW',
    project: 'prj_mobile',
    visibility: 'PRIVATE',
    author: 'usr_marcus',
  },
  {
    title: 'Agent that drafts release notes',
    description: 'Let Quill draft release notes from merged work every Friday.',
    status: 'NEW',
    project: 'prj_mobile',
    visibility: 'SHARED',
    author: DEMO_USER.id,
  },
];

/** Fills an empty database with the demo workspace, dated relative to `now`. */
export function seed(db: Db, blobs: BlobStore, now: Date = new Date()): void {
  const rnd = prng(20260101);
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)] as T;
  const int = (lo: number, hi: number): number => lo + Math.floor(rnd() * (hi - lo + 1));
  const today = dateKey(now);
  /** A time `days` ago (fractional days allowed), as an ISO instant. */
  const ago = (days: number): string => new Date(now.getTime() - days * 86_400_000).toISOString();
  const nameOf = new Map(PEOPLE.map(([id, name]) => [id, name]));

  const run = db.transaction(() => {
    db.prepare('INSERT INTO meta (key, value) VALUES (?, ?)').run('seededAt', now.toISOString());
    db.prepare('INSERT INTO orgs (id, name, state, created_at) VALUES (?, ?, ?, ?)').run(
      DEMO_ORG.id,
      DEMO_ORG.name,
      'ACTIVE',
      ago(400),
    );
    const insUser = db.prepare(
      'INSERT INTO users (id, name, email, is_agent, created_at) VALUES (?, ?, ?, ?, ?)',
    );
    const insMember = db.prepare(
      'INSERT INTO memberships (org_id, user_id, role, active) VALUES (?, ?, ?, 1)',
    );
    for (const [id, name, email, agent] of PEOPLE) {
      insUser.run(id, name, email, agent ? 1 : 0, ago(380));
      insMember.run(DEMO_ORG.id, id, id === DEMO_USER.id ? 'ADMIN' : agent ? 'AGENT' : 'MEMBER');
    }

    const insProject = db.prepare(
      `INSERT INTO projects (id, org_id, name, description, status, color, progress, start_date,
        end_date, owner_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const insPM = db.prepare(
      'INSERT INTO project_members (project_id, user_id, role) VALUES (?, ?, ?)',
    );
    for (const p of PROJECTS) {
      insProject.run(
        p.id,
        DEMO_ORG.id,
        p.name,
        p.description,
        p.status,
        p.color,
        p.progress,
        addDays(today, p.start),
        addDays(today, p.end),
        p.owner,
        ago(-p.start + 5),
      );
      for (const m of p.members) insPM.run(p.id, m, m === p.owner ? 'OWNER' : 'MEMBER');
    }

    const insTask = db.prepare(
      `INSERT INTO tasks (id, org_id, project_id, title, description, status, priority, due_date,
        progress, completed_at, parent_id, assignee_id, creator_id, delegated_by, source_url,
        recurring_rule, created_at, updated_at)
       VALUES (@id, @org, @project, @title, @description, @status, @priority, @due, @progress,
        @completedAt, @parent, @assignee, @creator, @delegatedBy, @sourceUrl, @recurring, @createdAt,
        @createdAt)`,
    );
    let taskNo = 0;
    const taskIds = new Map<string, string>();
    const addTask = (t: {
      project: string;
      title: string;
      status: string;
      priority: string;
      due: string | null;
      assignee: string;
      completedDaysAgo?: number;
      parent?: string | null;
      delegatedBy?: string | null;
      description?: string | null;
    }): string => {
      taskNo += 1;
      const id = `tsk_${String(taskNo).padStart(3, '0')}`;
      const done = t.status === 'DONE';
      const progress = done
        ? 100
        : t.status === 'IN_PROGRESS'
          ? int(2, 8) * 10
          : t.status === 'REVIEW'
            ? 90
            : 0;
      insTask.run({
        id,
        org: DEMO_ORG.id,
        project: t.project,
        title: t.title,
        description: t.description ?? null,
        status: t.status,
        priority: t.priority,
        due: t.due,
        progress,
        completedAt: done ? ago(t.completedDaysAgo ?? 1) : null,
        parent: t.parent ?? null,
        assignee: t.assignee,
        creator: t.delegatedBy ?? pick([DEMO_USER.id, ...TEAMMATES]),
        delegatedBy: t.delegatedBy ?? null,
        sourceUrl: null,
        recurring: RECURRING[t.title] ?? null,
        createdAt: ago(int(15, 60) + rnd()),
      });
      taskIds.set(t.title, id);
      return id;
    };

    // The demo user's own work: every project's titles, spread over the due-date buckets.
    const priorities = ['LOW', 'MEDIUM', 'MEDIUM', 'MEDIUM', 'HIGH', 'HIGH', 'CRITICAL'];
    const openStatus = [
      'TODO',
      'TODO',
      'TODO',
      'TODO',
      'IN_PROGRESS',
      'IN_PROGRESS',
      'REVIEW',
      'BLOCKED',
    ];
    const buckets = ['overdue', 'today', 'week', 'later', 'later', 'none', 'done', 'week'];
    let slot = 0;
    for (const p of PROJECTS) {
      for (const title of p.titles) {
        const closedProject = p.status === 'COMPLETED' || p.status === 'CANCELLED';
        const bucket = closedProject ? 'done' : (buckets[slot % buckets.length] as string);
        slot += 1;
        // Projects the demo user is not in still have work of their own, by a teammate.
        const mine = p.members.includes(DEMO_USER.id);
        const assignee = mine ? DEMO_USER.id : p.owner;
        let due: string | null = null;
        let status = pick(openStatus);
        let completedDaysAgo: number | undefined;
        if (bucket === 'overdue') due = addDays(today, -int(1, 12));
        else if (bucket === 'today') due = today;
        else if (bucket === 'week') due = addDays(today, int(1, 6));
        else if (bucket === 'later') due = addDays(today, int(7, 75));
        else if (bucket === 'done') {
          status = 'DONE';
          completedDaysAgo = closedProject ? int(20, 60) + rnd() : int(0, 13) + rnd();
          due = rnd() < 0.7 ? addDays(today, -Math.floor(completedDaysAgo)) : null;
        }
        const id = addTask({
          project: p.id,
          title,
          status,
          priority: pick(priorities),
          due,
          assignee,
          completedDaysAgo,
          description:
            rnd() < 0.35 ? `${title}. Notes and links are in the ${p.name} folder.` : null,
        });
        for (const sub of SUBTASKS[title] ?? []) {
          const subDone = rnd() < 0.4;
          addTask({
            project: p.id,
            title: sub,
            status: subDone ? 'DONE' : 'TODO',
            priority: 'MEDIUM',
            due: due ? addDays(due, -int(0, 2)) : null,
            assignee,
            parent: id,
            completedDaysAgo: subDone ? int(0, 5) + rnd() : undefined,
          });
        }
      }
    }
    // A few quick personal to-dos without a due date or with light priority.
    for (const title of [
      'Read the design systems article',
      'Update my profile photo',
      'Return the borrowed monitor',
      'Follow up with the accountant about receipts',
      'Try the new calendar integration',
      'Give feedback on the intern presentation',
      'Book dentist appointment',
      'Sort the inbox folders',
      'Renew the parking permit',
      'Share notes from the leadership meeting',
      'Thank the support team for the busy week',
      'Read the customer research summary',
      'Prepare questions for the investor call',
      'Check the travel reimbursement',
      'Review the team wiki start page',
      'Schedule a coffee with the new designer',
      'Tidy up my task list',
      'Write down goals for next quarter',
      'Look into the shared calendar permissions',
      'Reply to the conference invitation',
      'Back up my laptop',
      'Unsubscribe from old newsletters',
    ]) {
      const dated = rnd() < 0.5;
      addTask({
        project: 'prj_ops',
        title,
        status: 'TODO',
        priority: pick(['LOW', 'LOW', 'MEDIUM', 'HIGH']),
        due: dated ? addDays(today, int(-3, 20)) : null,
        assignee: DEMO_USER.id,
      });
    }
    // Teammates' work, so project pages hold more than the demo user's tasks.
    for (let i = 0; i < 45; i++) {
      const p = pick(PROJECTS.filter((x) => x.status !== 'CANCELLED'));
      const owner = pick(p.members.filter((m) => m !== DEMO_USER.id && !AGENTS.includes(m)));
      const base = pick(p.titles);
      const done = p.status === 'COMPLETED' || rnd() < 0.25;
      addTask({
        project: p.id,
        title: `${base} (${(nameOf.get(owner) ?? '').split(' ')[0]})`,
        status: done ? 'DONE' : pick(openStatus),
        priority: pick(priorities),
        due: done ? null : rnd() < 0.8 ? addDays(today, int(-5, 40)) : null,
        assignee: owner,
        completedDaysAgo: done ? int(1, 40) + rnd() : undefined,
      });
    }
    // Work delegated to the agents by the demo user.
    const doneAgo = [0.3, 2.5, 19];
    let d = 0;
    for (const [agent, project, title, status] of DELEGATED) {
      addTask({
        project,
        title,
        status,
        priority: pick(['MEDIUM', 'HIGH']),
        due: status === 'DONE' ? null : addDays(today, int(-1, 10)),
        assignee: agent,
        delegatedBy: DEMO_USER.id,
        completedDaysAgo: status === 'DONE' ? doneAgo[d++] : undefined,
        description:
          status === 'BLOCKED' ? 'Waiting for input before the agent can continue.' : null,
      });
    }

    // Comments with mentions, on tasks and on the blocked agent tasks.
    const insComment = db.prepare(
      `INSERT INTO comments (id, org_id, task_id, issue_id, thread_kind, author_id, content, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    let commentNo = 0;
    const comment = (
      target: { task?: string; issue?: string },
      author: string,
      html: string,
      daysAgo: number,
      kind: string | null = null,
    ): void => {
      commentNo += 1;
      insComment.run(
        `cmt_${String(commentNo).padStart(3, '0')}`,
        DEMO_ORG.id,
        target.task ?? null,
        target.issue ?? null,
        kind,
        author,
        html,
        ago(daysAgo),
      );
    };
    const t = (title: string): string => taskIds.get(title) as string;
    comment(
      { task: t('Review homepage hero copy') },
      'usr_marcus',
      '<p>First draft is in the doc. @Dana Whitfield can you check the second headline?</p>',
      2.2,
    );
    comment(
      { task: t('Review homepage hero copy') },
      'usr_priya',
      '<p>I prefer option B.<br>It reads better on <strong>mobile</strong>.</p>',
      1.4,
    );
    comment(
      { task: t('Write launch blog post') },
      'usr_priya',
      '<p>Outline:</p><ul><li>Why we relaunched</li><li>What is new</li><li>What comes next</li></ul>',
      3.1,
    );
    comment(
      { task: t('Review offline sync design') },
      'usr_tomas',
      '<p>Conflict rules are described in <a href="https://example.com/sync-rfc">the sync RFC</a>. @Dana Whitfield please weigh in on last-writer-wins.</p>',
      0.8,
    );
    comment(
      { task: t('Record the welcome video') },
      'usr_aisha',
      '<p>Studio is booked for Thursday &amp; Friday.</p>',
      4.5,
    );
    comment(
      { task: t('Prepare the weekly team update') },
      'usr_jonas',
      '<p>Added the infra numbers. Nothing blocking from our side.</p>',
      1.1,
    );
    comment(
      { task: t('Audit broken links on the old site') },
      'usr_atlas',
      '<p>I found 42 broken links. 12 point to pages that no longer exist and I need to know where they should redirect. @Dana Whitfield can you share the redirect map?</p>',
      0.4,
      'AGENT',
    );
    comment(
      { task: t('Draft the welcome email series') },
      'usr_quill',
      '<p>Drafts for emails 1 and 2 are ready. I am blocked on the product name for the paid plan.</p>',
      0.6,
      'AGENT',
    );
    comment(
      { task: t('Summarise beta feedback by theme') },
      'usr_atlas',
      '<p>Processed 180 of 260 feedback items. Top themes so far: sync speed, widgets, dark mode.</p>',
      0.2,
      'AGENT',
    );
    comment(
      { task: t('Summarise beta feedback by theme') },
      DEMO_USER.id,
      '<p>Great, please also flag anything about crashes.</p>',
      0.15,
      'AGENT',
    );

    // Attachments: a design mock-up (PNG) and a brief (PDF).
    const insAtt = db.prepare(
      `INSERT INTO attachments (id, org_id, task_id, issue_id, file_name, mime_type, size, blob_name,
        uploaded_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const attach = (
      id: string,
      target: { task?: string; issue?: string },
      fileName: string,
      mime: string,
      bytes: Buffer,
      by: string,
      daysAgo: number,
    ): void => {
      blobs.write(id, bytes);
      insAtt.run(
        id,
        DEMO_ORG.id,
        target.task ?? null,
        target.issue ?? null,
        fileName,
        mime,
        bytes.length,
        id,
        by,
        ago(daysAgo),
      );
    };
    attach(
      'att_001',
      { task: t('Review homepage hero copy') },
      'hero-mockup.png',
      'image/png',
      makePng(320, 200, [79, 70, 229], [14, 165, 233]),
      'usr_marcus',
      2.3,
    );
    attach(
      'att_002',
      { task: t('Review homepage hero copy') },
      'copy-brief.pdf',
      'application/pdf',
      makePdf(['Homepage copy brief', 'Audience: operations leads', 'Tone: calm, direct']),
      'usr_priya',
      2.0,
    );
    attach(
      'att_003',
      { task: t('Review the new onboarding screens') },
      'onboarding-flow.png',
      'image/png',
      makePng(240, 480, [16, 185, 129], [240, 253, 244]),
      'usr_tomas',
      5.0,
    );

    // Issues over every status, severity and type; some without a project.
    const insIssue = db.prepare(
      `INSERT INTO issues (id, org_id, project_id, title, description, type, severity, status,
        reported_at, target_resolution_at, resolved_at, resolution, update_revision, reporter_id,
        owner_id, linked_task_id, linked_risk_id, linked_cr_id)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const openProjects = PROJECTS.filter((p) => p.status !== 'CANCELLED');
    const everyone = [DEMO_USER.id, ...TEAMMATES];
    ISSUE_TITLES.forEach((title, i) => {
      const id = `iss_${String(i + 1).padStart(3, '0')}`;
      const status = ISSUE_STATUSES[i % ISSUE_STATUSES.length] as string;
      const severity = SEVERITIES[(i * 3 + 1) % SEVERITIES.length] as string;
      const type = ISSUE_TYPES[i % ISSUE_TYPES.length] as string;
      const project =
        i % 6 === 5 ? null : (openProjects[i % openProjects.length] as ProjectSeed).id;
      const reportedDays = int(1, 70) + rnd();
      const closed = ['RESOLVED', 'CLOSED', 'WONT_FIX'].includes(status);
      const reporter = i % 3 === 0 ? DEMO_USER.id : pick(everyone);
      const owner = i % 4 === 1 ? DEMO_USER.id : rnd() < 0.15 ? null : pick(everyone);
      insIssue.run(
        id,
        DEMO_ORG.id,
        project,
        title,
        rnd() < 0.7 ? `${title}. Reported during the weekly review; details in the thread.` : null,
        type,
        severity,
        status,
        ago(reportedDays),
        rnd() < 0.6 ? `${addDays(today, int(-5, 30))}T17:00:00.000Z` : null,
        closed ? ago(reportedDays / 3) : null,
        closed
          ? status === 'WONT_FIX'
            ? 'Accepted as a known limitation.'
            : 'Fixed and verified in production.'
          : null,
        int(1, 4),
        reporter,
        owner,
        i % 7 === 0 ? `tsk_${String(int(1, 60)).padStart(3, '0')}` : null,
        i % 11 === 0 ? `rsk_${i}` : null,
        i % 13 === 0 ? `cr_${i}` : null,
      );
    });
    comment(
      { issue: 'iss_001' },
      'usr_jonas',
      '<p>Load test shows the timeout starts at 300 concurrent checkouts.</p>',
      3.2,
    );
    comment(
      { issue: 'iss_001' },
      DEMO_USER.id,
      '<p>@Jonas Weber can we add a second worker before Friday?</p>',
      2.9,
    );
    comment(
      { issue: 'iss_010' },
      'usr_tomas',
      '<p>Reproduced on a Pixel 5. Stack trace attached.</p>',
      1.3,
    );
    attach(
      'att_004',
      { issue: 'iss_010' },
      'stacktrace.pdf',
      'application/pdf',
      makePdf(['Crash report', 'java.lang.IllegalStateException at TaskListFragment']),
      'usr_tomas',
      1.3,
    );
    attach(
      'att_005',
      { issue: 'iss_026' },
      'contrast-report.png',
      'image/png',
      makePng(200, 120, [250, 250, 250], [120, 120, 120]),
      'usr_aisha',
      6.0,
    );

    // Ideas in every status, some with an AI review.
    const insIdea = db.prepare(
      `INSERT INTO ideas (id, org_id, author_id, title, description, status, project_id, source_url,
        visibility, debate_opened_at, ai_route, ai_feedback, update_revision, promoted_task_id, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    IDEAS.forEach((idea, i) => {
      const fb = idea.feedback
        ? JSON.stringify({
            critique: idea.feedback.critique,
            strategicAlignment: 'Supports the goal of shortening time to first value.',
            questions: idea.feedback.questions,
            nextStep: idea.feedback.next,
            recommendedRoute: idea.feedback.route,
            routeReason:
              idea.feedback.route === 'task'
                ? 'Small, clear and owned by one team.'
                : idea.feedback.route === 'proposal'
                  ? 'Needs cross-team budget and a decision.'
                  : 'Low urgency compared with current commitments.',
          })
        : null;
      insIdea.run(
        `ida_${String(i + 1).padStart(3, '0')}`,
        DEMO_ORG.id,
        idea.author,
        idea.title,
        idea.description,
        idea.status,
        idea.project,
        null,
        idea.visibility,
        idea.status === 'EXPLORING' ? ago(int(1, 10)) : null,
        idea.feedback?.route ?? null,
        fb,
        int(1, 3),
        null,
        ago(int(2, 45) + rnd()),
      );
    });

    // Companion notifications of every kind for the demo user, some already read.
    const insNote = db.prepare(
      `INSERT INTO notifications (id, org_id, user_id, type, kind, title, body, read, created_at,
        task_id, issue_id, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const notes: Array<
      [
        type: string,
        kind: string | null,
        title: string,
        body: string | null,
        read: boolean,
        daysAgo: number,
        task?: string,
        issue?: string,
        project?: string,
      ]
    > = [
      [
        'COMMENT_MENTION',
        'mention',
        'Marcus Chen mentioned you',
        'can you check the second headline?',
        false,
        2.2,
        t('Review homepage hero copy'),
        undefined,
        'prj_website',
      ],
      [
        'COMMENT_MENTION',
        'mention',
        'Tomas Ortega mentioned you',
        'please weigh in on last-writer-wins.',
        false,
        0.8,
        t('Review offline sync design'),
        undefined,
        'prj_mobile',
      ],
      [
        'COMMENT_MENTION',
        'mention',
        'Atlas mentioned you',
        'can you share the redirect map?',
        false,
        0.4,
        t('Audit broken links on the old site'),
        undefined,
        'prj_website',
      ],
      [
        'TASK_COMMENT',
        'comment',
        'Priya Raman commented on Review homepage hero copy',
        'I prefer option B.',
        false,
        1.4,
        t('Review homepage hero copy'),
        undefined,
        'prj_website',
      ],
      [
        'TASK_COMMENT',
        'comment',
        'Aisha Bello commented on Record the welcome video',
        'Studio is booked for Thursday & Friday.',
        true,
        4.5,
        t('Record the welcome video'),
        undefined,
        'prj_onboarding',
      ],
      [
        'TASK_COMMENT',
        'comment',
        'Jonas Weber commented on Prepare the weekly team update',
        null,
        true,
        1.1,
        t('Prepare the weekly team update'),
        undefined,
        'prj_ops',
      ],
      [
        'TASK_ASSIGNED',
        null,
        'You were assigned Review offline sync design',
        'Marcus Chen assigned this task to you.',
        false,
        3.0,
        t('Review offline sync design'),
        undefined,
        'prj_mobile',
      ],
      [
        'TASK_ASSIGNED',
        null,
        'You were assigned Draft campaign brief',
        'Aisha Bello assigned this task to you.',
        true,
        6.0,
        t('Draft campaign brief'),
        undefined,
        'prj_campaign',
      ],
      [
        'TASK_ASSIGNED',
        null,
        'You were assigned Approve pricing page layout',
        null,
        false,
        0.1,
        t('Approve pricing page layout'),
        undefined,
        'prj_website',
      ],
      [
        'TASK_OVERDUE',
        null,
        'Review homepage hero copy is overdue',
        'It was due earlier this week.',
        false,
        0.5,
        t('Review homepage hero copy'),
        undefined,
        'prj_website',
      ],
      [
        'TASK_OVERDUE',
        null,
        'Check the quarterly budget is overdue',
        null,
        true,
        2.0,
        t('Check the quarterly budget'),
        undefined,
        'prj_ops',
      ],
      [
        'ISSUE_ASSIGNED',
        null,
        'You now own Staging certificate expires soon',
        null,
        false,
        1.7,
        undefined,
        'iss_002',
        undefined,
      ],
      [
        'ISSUE_ASSIGNED',
        null,
        'You now own Printer in the office keeps jamming',
        'General issue without a project.',
        true,
        9.0,
        undefined,
        'iss_006',
        undefined,
      ],
      [
        'PROJECT_UPDATE',
        null,
        'Website relaunch moved to 62% complete',
        null,
        true,
        3.5,
        undefined,
        undefined,
        'prj_website',
      ],
      [
        'AGENT_BLOCKED',
        null,
        'Quill needs your input',
        'Draft the welcome email series is blocked.',
        false,
        0.6,
        t('Draft the welcome email series'),
        undefined,
        'prj_onboarding',
      ],
      ['WORKSPACE', null, 'Northwind Studio plan renews next week', null, true, 8.0],
    ];
    notes.forEach(([type, kind, title, body, read, daysAgo, task, issue, project], i) => {
      insNote.run(
        `ntf_${String(i + 1).padStart(3, '0')}`,
        DEMO_ORG.id,
        DEMO_USER.id,
        type,
        kind,
        title,
        body,
        read ? 1 : 0,
        ago(daysAgo),
        task ?? null,
        issue ?? null,
        project ?? null,
      );
    });
  });
  run();
}

/** A fresh account's own workspace, with one starter project and a few tasks. */
export function seedStarterWorkspace(
  db: Db,
  orgId: string,
  userId: string,
  now = new Date(),
): void {
  const today = dateKey(now);
  const iso = now.toISOString();
  const projectId = `${orgId.replace(/^org_/, 'prj_')}_start`;
  db.prepare(
    `INSERT INTO projects (id, org_id, name, description, status, color, progress, start_date,
      end_date, owner_id, created_at) VALUES (?, ?, ?, ?, 'ACTIVE', '#4F46E5', 0, ?, ?, ?, ?)`,
  ).run(
    projectId,
    orgId,
    'Getting started',
    'Your first project.',
    today,
    addDays(today, 30),
    userId,
    iso,
  );
  db.prepare('INSERT INTO project_members (project_id, user_id, role) VALUES (?, ?, ?)').run(
    projectId,
    userId,
    'OWNER',
  );
  const ins = db.prepare(
    `INSERT INTO tasks (id, org_id, project_id, title, status, priority, due_date, assignee_id,
      creator_id, created_at, updated_at) VALUES (?, ?, ?, ?, 'TODO', ?, ?, ?, ?, ?, ?)`,
  );
  [
    ['Invite your team', 'HIGH', today],
    ['Create your first project', 'MEDIUM', addDays(today, 2)],
    ['Try quick add from the tray', 'LOW', null],
  ].forEach(([title, priority, due], i) => {
    ins.run(
      `${projectId}_t${i + 1}`,
      orgId,
      projectId,
      title,
      priority,
      due,
      userId,
      userId,
      iso,
      iso,
    );
  });
}
