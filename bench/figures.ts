// One line of figures for a series of measurements in milliseconds.

const sorted = (xs: readonly number[]) => [...xs].sort((a, b) => a - b);

/** The value below which `p` per cent of the series lie (nearest rank). */
export function percentile(xs: readonly number[], p: number): number {
  const s = sorted(xs);
  return s[Math.min(s.length - 1, Math.floor((s.length * p) / 100))]!;
}

export function stats(name: string, xs: readonly number[]): string {
  const s = sorted(xs);
  const f = (n: number) => n.toFixed(1).padStart(7);
  return (
    `${name.padEnd(26)} median ${f(percentile(xs, 50))}   p90 ${f(percentile(xs, 90))}` +
    `   min ${f(s[0]!)}   max ${f(s.at(-1)!)}`
  );
}
