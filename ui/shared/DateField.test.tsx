import { act, fireEvent, render, screen } from '@testing-library/react';
import { DateField, type DateFieldProps } from './DateField';

const SAVED = '2026-12-18';

function renderField(props: Partial<DateFieldProps> = {}) {
  const onSave = vi.fn<(date: string | null) => unknown>(async () => true);
  const all: DateFieldProps = { 'aria-label': 'Due date', value: SAVED, onSave, ...props };
  const view = render(<DateField {...all} />);
  const field = screen.getByLabelText<HTMLInputElement>('Due date');
  const redraw = (over: Partial<DateFieldProps>) => view.rerender(<DateField {...all} {...over} />);
  return { field, onSave: all.onSave as typeof onSave, redraw };
}

/** Types into the field: each step is a key press followed by the value it leaves. */
function typeSteps(field: HTMLInputElement, values: readonly string[]) {
  for (const value of values) {
    fireEvent.keyDown(field, { key: value === '' ? 'Backspace' : '2' });
    fireEvent.change(field, { target: { value } });
  }
}

/** The browser's reading of a field that holds part of a date: empty, but "bad input". */
function halfTyped(field: HTMLInputElement) {
  Object.defineProperty(field, 'validity', { value: { badInput: true }, configurable: true });
}

const YEAR_BY_YEAR = ['', '0002-12-24', '0020-12-24', '0202-12-24', '2026-12-24'];

describe('date field', () => {
  it.each<[string, (field: HTMLInputElement) => void, (string | null)[], string]>([
    [
      'a choice in the picker saves at once',
      (f) => fireEvent.change(f, { target: { value: '2026-12-24' } }),
      ['2026-12-24'],
      '2026-12-24',
    ],
    [
      "the picker's clear button saves no date at once",
      (f) => fireEvent.change(f, { target: { value: '' } }),
      [null],
      '',
    ],
    [
      'typing segment by segment saves nothing until the field is left',
      (f) => typeSteps(f, YEAR_BY_YEAR),
      [],
      '2026-12-24',
    ],
    [
      'typing, then leaving, saves the whole date once',
      (f) => {
        typeSteps(f, YEAR_BY_YEAR);
        fireEvent.blur(f);
      },
      ['2026-12-24'],
      '2026-12-24',
    ],
    [
      'typing, then Enter, saves the whole date once',
      (f) => {
        typeSteps(f, YEAR_BY_YEAR);
        fireEvent.keyDown(f, { key: 'Enter' });
        fireEvent.blur(f);
      },
      ['2026-12-24'],
      '2026-12-24',
    ],
    [
      'Tab between the parts of the date saves nothing',
      (f) => {
        typeSteps(f, ['2026-01-18']);
        fireEvent.keyDown(f, { key: 'Tab' });
        typeSteps(f, ['2026-01-02', '2026-01-24']);
        fireEvent.keyDown(f, { key: 'Tab' });
      },
      [],
      '2026-01-24',
    ],
    [
      'leaving a half-typed date saves nothing and shows the saved date again',
      (f) => {
        typeSteps(f, ['']);
        halfTyped(f);
        fireEvent.blur(f);
      },
      [],
      SAVED,
    ],
    [
      'leaving with a year still being typed saves nothing',
      (f) => {
        typeSteps(f, ['0202-12-18']);
        fireEvent.blur(f);
      },
      [],
      SAVED,
    ],
    [
      'Escape while typing puts the saved date back',
      (f) => {
        typeSteps(f, ['2026-12-24']);
        fireEvent.keyDown(f, { key: 'Escape' });
        fireEvent.blur(f);
      },
      [],
      SAVED,
    ],
    [
      'typing back to the saved date saves nothing',
      (f) => {
        typeSteps(f, ['2026-12-01', SAVED]);
        fireEvent.blur(f);
      },
      [],
      SAVED,
    ],
    [
      'a picker choice after typing began saves at once',
      (f) => {
        typeSteps(f, ['']);
        fireEvent.click(f);
        fireEvent.change(f, { target: { value: '2026-12-31' } });
      },
      ['2026-12-31'],
      '2026-12-31',
    ],
  ])('%s', async (_, act_, saves, shown) => {
    const { field, onSave } = renderField();
    await act(async () => act_(field));
    expect(onSave.mock.calls.map((c) => c[0])).toEqual(saves);
    expect(field).toHaveValue(shown);
  });

  it('follows the saved date while nobody types, and keeps what is being typed', () => {
    const { field, redraw } = renderField();
    redraw({ value: '2026-12-19' });
    expect(field).toHaveValue('2026-12-19');
    typeSteps(field, ['2026-12-24']);
    redraw({ value: '2026-12-20' });
    expect(field).toHaveValue('2026-12-24');
  });

  it('shows a saved choice until the answer, and the saved date again when it failed', async () => {
    let answer: (ok: boolean) => void = () => {};
    const onSave = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)));
    const { field, redraw } = renderField({ onSave });
    fireEvent.change(field, { target: { value: '2026-12-24' } });
    expect(field).toHaveValue('2026-12-24');
    await act(async () => answer(false));
    expect(field).toHaveValue(SAVED);

    fireEvent.change(field, { target: { value: '2026-12-25' } });
    redraw({ value: '2026-12-25T00:00:00.000Z' });
    await act(async () => answer(true));
    expect(field).toHaveValue('2026-12-25');
    // A later change of the saved date (a snooze) shows.
    redraw({ value: '2026-12-26' });
    expect(field).toHaveValue('2026-12-26');
  });

  it('a read-only field saves nothing', () => {
    const { field, onSave } = renderField({ readOnly: true });
    fireEvent.change(field, { target: { value: '2026-12-24' } });
    fireEvent.blur(field);
    expect(onSave).not.toHaveBeenCalled();
  });
});
