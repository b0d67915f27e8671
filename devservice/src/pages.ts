import { escapeHtml as h } from './util.js';

const STYLE = `
*{box-sizing:border-box}body{margin:0;font:15px/1.5 Inter,system-ui,sans-serif;color:#1f2330;background:#f6f7fb}
header{background:#1f2330;color:#fff;padding:12px 24px;display:flex;gap:20px;align-items:center}
header a{color:#c9cdf8;text-decoration:none}header strong{color:#fff;margin-right:12px}
main{max-width:980px;margin:24px auto;padding:0 24px}
.card{background:#fff;border:1px solid #e3e6ef;border-radius:12px;padding:20px 24px;margin-bottom:16px}
.narrow{max-width:440px;margin:48px auto}
h1{font-size:22px;margin:0 0 12px}h2{font-size:17px;margin:0 0 10px}
label{display:block;margin:12px 0 4px;font-weight:600;font-size:13px}
input{width:100%;padding:9px 11px;border:1px solid #c8ccd8;border-radius:8px;font:inherit}
button{font:inherit;padding:9px 18px;border-radius:8px;border:1px solid #c8ccd8;background:#fff;cursor:pointer}
button.primary{background:#4f46e5;border-color:#4f46e5;color:#fff}
.row{display:flex;gap:12px;margin-top:18px}.muted{color:#6b7080;font-size:13px}
.error{background:#fdecec;color:#a11;border-radius:8px;padding:8px 12px;margin:10px 0}
table{width:100%;border-collapse:collapse}td,th{text-align:left;padding:7px 8px;border-bottom:1px solid #eef0f5;font-size:14px}
.pill{display:inline-block;padding:1px 8px;border-radius:10px;background:#eef0f7;font-size:12px}
.dot{display:inline-block;width:10px;height:10px;border-radius:50%;margin-right:6px}
tr.selected{background:#fff7d6}
.plans{display:grid;grid-template-columns:repeat(3,1fr);gap:16px}
`;

export function layout(title: string, body: string, opts: { nav?: boolean } = {}): string {
  const nav = opts.nav
    ? `<header><strong>Brevora</strong><a href="/dashboard">Dashboard</a><a href="/issues">Issues</a><a href="/ideas">Ideas</a><a href="/pricing">Pricing</a></header>`
    : '';
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${h(title)}</title><style>${STYLE}</style></head><body>${nav}<main>${body}</main></body></html>`;
}

export function consentPage(p: {
  clientName: string;
  redirectHost: string;
  requestId: string;
  userName: string;
  userEmail: string;
  switchUrl: string;
  /** Where to come back to after signing out of the web app, when signed in there. */
  signOutNext?: string;
}): string {
  return layout(
    'Allow access – Brevora',
    `<div class="card narrow"><h1>Allow ${h(p.clientName)} to use your Brevora account?</h1>
<p>Signed in as <strong>${h(p.userName)}</strong> <span class="muted">(${h(p.userEmail)})</span>.
<a href="${h(p.switchUrl)}">Use another account</a></p>${
      p.signOutNext
        ? `<form method="post" action="/logout"><input type="hidden" name="next" value="${h(p.signOutNext)}"><button type="submit" id="sign-out">Not you? Sign out</button></form>`
        : ''
    }
<p>${h(p.clientName)} will be able to read and change your tasks, issues, ideas and notifications
in your workspace. You will return to ${h(p.redirectHost)}.</p>
<form method="post" action="/oauth/consent">
<input type="hidden" name="request" value="${h(p.requestId)}">
<div class="row"><button class="primary" type="submit" name="decision" value="allow" id="allow">Allow</button>
<button type="submit" name="decision" value="deny" id="deny">Deny</button></div></form></div>`,
  );
}

export function loginPage(p: { next: string; email?: string; error?: string }): string {
  return layout(
    'Sign in – Brevora',
    `<div class="card narrow"><h1>Sign in to Brevora</h1>${p.error ? `<div class="error">${h(p.error)}</div>` : ''}
<form method="post" action="/login"><input type="hidden" name="next" value="${h(p.next)}">
<label for="email">E-mail</label><input id="email" name="email" type="email" value="${h(p.email ?? '')}" required>
<label for="password">Password</label><input id="password" name="password" type="password" required>
<div class="row"><button class="primary" type="submit">Sign in</button></div></form>
<p class="muted">New here? <a href="/register?redirect=${encodeURIComponent(p.next)}">Create an account</a></p></div>`,
  );
}

export function registerPage(p: {
  next: string;
  error?: string;
  name?: string;
  email?: string;
  workspace?: string;
}): string {
  return layout(
    'Create your account – Brevora',
    `<div class="card narrow"><h1>Create your Brevora account</h1>
<p class="muted">Free plan available, no credit card needed.</p>${p.error ? `<div class="error">${h(p.error)}</div>` : ''}
<form method="post" action="/register"><input type="hidden" name="next" value="${h(p.next)}">
<label for="name">Your name</label><input id="name" name="name" value="${h(p.name ?? '')}" required>
<label for="email">Work e-mail</label><input id="email" name="email" type="email" value="${h(p.email ?? '')}" required>
<label for="password">Password</label><input id="password" name="password" type="password" minlength="8" required>
<label for="workspace">Workspace name</label><input id="workspace" name="workspace" value="${h(p.workspace ?? '')}" placeholder="Optional">
<div class="row"><button class="primary" type="submit" id="create">Create account</button></div></form>
<p class="muted">Already have an account? <a href="/login?next=${encodeURIComponent(p.next)}">Sign in</a></p></div>`,
  );
}
