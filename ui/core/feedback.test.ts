import { describe, expect, it } from 'vitest';
import { feedbackSubmission, isValidFeedback, validateFeedback } from './feedback';

describe('validateFeedback', () => {
  it.each([
    ['   ', 'Steps inside', { title: 'Give it a short title.', description: null }],
    ['Crash', ' \n ', { title: null, description: 'Add a little detail so we can act on it.' }],
    [
      ` ${'t'.repeat(201)} `,
      'ok',
      { title: 'Title is 201 characters; the maximum is 200.', description: null },
    ],
    [
      'ok',
      'd'.repeat(5001),
      { title: null, description: 'Details are 5001 characters; the maximum is 5000.' },
    ],
    [` ${'t'.repeat(200)} `, 'd'.repeat(5000), { title: null, description: null }],
  ])('%#', (title, description, want) => {
    const problems = validateFeedback(title, description);
    expect(problems).toEqual(want);
    expect(isValidFeedback(problems)).toBe(want.title === null && want.description === null);
  });
});

describe('feedbackSubmission', () => {
  const draft = { type: 'IMPROVEMENT' as const, title: '  Faster sync ', description: ' Please. ' };
  it('sends the trimmed draft with its origin and version', () => {
    expect(feedbackSubmission(draft, '0.3.5', 'Mozilla/5.0 (X11; Linux x86_64)')).toEqual({
      type: 'IMPROVEMENT',
      title: 'Faster sync',
      description: 'Please.',
      page: 'desktop:settings',
      app: 'desktop',
      appVersion: '0.3.5',
      platform: 'Mozilla/5.0 (X11; Linux x86_64)',
    });
  });
  it('leaves the version out while it is unknown', () => {
    expect(feedbackSubmission(draft, '', 'UA')).not.toHaveProperty('appVersion');
  });
});
