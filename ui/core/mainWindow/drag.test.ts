// @vitest-environment node
import { draggedWidth } from './drag';

describe('drag', () => {
  it.each([
    ['sidebar', 240, 100, 400, 460],
    ['sidebar', 240, 100, 0, 200],
    ['sidebar', 240, 100, 150.6, 291],
    ['detail', 432, 500, 700, 320],
    ['detail', 432, 500, 100, 760],
    ['detail', 432, 500, 450, 482],
  ] as const)('dragging the %s from %i (x %i → %i) gives %i', (target, w, x0, x, want) => {
    expect(draggedWidth(target, w, x0, x)).toBe(want);
  });
});
