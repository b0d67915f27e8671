// @vitest-environment node
import { detailPaneWidth } from './layout';

describe('layout', () => {
  it.each([
    [1100, 300, 900, 560],
    [1400, 240, 432, 432],
    [1024, 460, 760, 324],
  ])('window %i, sidebar %i, stored %i gives %i', (w, side, stored, want) => {
    expect(detailPaneWidth(w, side, stored)).toBe(want);
  });
});
