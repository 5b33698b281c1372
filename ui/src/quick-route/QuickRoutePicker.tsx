// Stand-in for the quick-route picker: its surface only, until the picker is built.
export function QuickRoutePicker() {
  return (
    <div
      data-fenk-drag-region=""
      className="h-screen w-screen overflow-hidden rounded-xl border border-[var(--f-stroke-window)] bg-[var(--f-surface)]"
    />
  );
}
