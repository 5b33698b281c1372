// Stand-in for the History tab: its two columns, the history view and the receipts aside, are
// filled in by the issue that builds them.
export function HistoryTab() {
  return (
    <div className="flex min-h-0 flex-1">
      <div className="min-w-0 flex-1 overflow-y-auto p-6" />
      <aside
        data-fenk-theme="titanium"
        className="w-[400px] shrink-0 overflow-y-auto border-l border-[var(--f-stroke)] p-4"
      />
    </div>
  );
}
