// Stand-in for the main window's application: the window frame and its mark only. The title bar,
// Home, History, Settings and the compact panel replace it as they are built.
export function MainWindowApp() {
  return (
    <div className="flex h-screen w-screen items-stretch justify-center transition-colors duration-500">
      <main className="flex h-full w-full flex-col overflow-hidden rounded-lg border border-[var(--f-stroke-window)] bg-[var(--window-bg)]">
        <header
          data-fenk-drag-region=""
          className="flex items-center gap-2 border-b border-[var(--f-stroke)] bg-title-bar-bg/55 px-3 py-2 select-none"
        >
          <span
            aria-hidden
            className="flex size-5 items-center justify-center rounded-md bg-primary text-[11px] font-bold text-primary-foreground"
          >
            F
          </span>
          <span className="text-[13px] font-semibold text-foreground">Fenk</span>
        </header>
      </main>
    </div>
  );
}
