/** The main window's gate: shown while the session of the active workspace is restored. */
export function RootGate() {
  return (
    <div className="gate-loading" role="status">
      Loading…
    </div>
  );
}
