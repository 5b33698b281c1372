import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { CheckCopiedFilesDialog } from '../history/CheckCopiedFilesDialog';
import { invoke } from '../host/host';
import { availabilityOf, type Dock } from '../home/docks/dock-model';
import { HomeView, type HomeDocks } from '../home/HomeView';
import { shouldIgnoreShortcut } from '../home/shortcut-guard';
import { loadAppSettings, type AppSettings } from '../settings/app-settings';
import { SettingsDialog } from '../settings/SettingsDialog';
import { setSoundsEnabled } from '../sounds/sounds';
import { useQueueSnapshot } from '../transfer/transfer-hooks';
import { CompactWindow, useCompactPresentation, useFMaterial } from './CompactWindow';
import { compactInputsOf, transferCardOf } from './copy-view-models';
import { createHandOver } from './hand-over';
import { HistoryTab } from './HistoryTab';
import { mainWindowModels, type MainWindowModels } from './main-window-models';
import { mainWindowShortcut } from './main-window-keys';
import { startMainWindowListeners } from './main-window-listeners';
import {
  DEFAULT_CHOICES,
  DEFAULT_SESSION_SETTINGS,
  readSeeding,
  readSessionSettings,
  seedChoices,
  type Seeding,
} from './session-settings';
import { TitleBar, type MainTab } from './TitleBar';
import { afterFirstPaint } from '../shell/after-first-paint';

/** What the page of the main window shows: its frame, the title bar and the Home or History tab. */
export function MainWindowApp({ models = mainWindowModels() }: { models?: MainWindowModels }) {
  const { orchestrator, staging, docks, queue, watch, snapshots } = models;
  const view = useSyncExternalStore(watch.subscribe, watch.getView);
  const { session, copy } = view;
  const queueModel = useQueueSnapshot(queue);
  const dockSnapshot = useSyncExternalStore(docks.subscribe, docks.getSnapshot);
  const stagingSnapshot = useSyncExternalStore(staging.subscribe, staging.getSnapshot);

  const [activeTab, setActiveTab] = useState<MainTab>('Home');
  const [options, setOptions] = useState(DEFAULT_CHOICES);
  // Set once the first settings read has ended: Home's choices then hold the stored defaults.
  const [choicesSeeded, setChoicesSeeded] = useState(false);
  const [sessionSettings, setSessionSettings] = useState(DEFAULT_SESSION_SETTINGS);
  // Owned here for the Settings and "Check copied files" dialogs; each reopens with its flag.
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [checkOpen, setCheckOpen] = useState(false);
  // Raised at start, when Settings opens and once its closing save has ended: each raise reads
  // the settings that steer a copy again.
  const [settingsReads, setSettingsReads] = useState(0);
  const lastSeeding = useRef<Seeding | null>(null);
  const [floatingFEnabled, setFloatingFEnabled] = useState(false);
  const [fTheme, setFTheme] = useState<AppSettings['fTheme'] | undefined>(undefined);
  const material = useFMaterial(fTheme);

  models.showHome.current = () => setActiveTab('Home');

  const { activity } = view;
  const card = transferCardOf(view);
  const compact = useCompactPresentation(models.presentation, compactInputsOf(view));
  const copying = session.status === 'running' || session.status === 'paused';
  const collapse = copying ? models.presentation.collapse : undefined;

  // The copy is followed through its models, not through renders: the watch acts on each change.
  useEffect(() => watch.start(), [watch]);
  useEffect(() => {
    watch.setPolicy(options.conflict);
    orchestrator.setHomeChoices(options);
    if (choicesSeeded) orchestrator.markHomeChoicesSeeded();
  }, [watch, orchestrator, options, choicesSeeded]);
  useEffect(() => watch.setSettings(sessionSettings), [watch, sessionSettings]);
  useEffect(
    () =>
      startMainWindowListeners({
        invoke: (command, args) => invoke(command, args),
        orchestrator,
        handOver: createHandOver({
          invoke: (command, args) => invoke(command, args),
          readRoutingRules: async () =>
            (await loadAppSettings((command, args) => invoke(command, args))).routingRules,
          status: () => watch.getView().session.status,
          isBusy: orchestrator.isBusy,
          choicesSeeded: orchestrator.homeChoicesSeeded,
          copyRouted: orchestrator.copyRoutedHandOver,
          stageFiles: (files) => void staging.add(files),
          selectHome: () => setActiveTab('Home'),
          log: (message, detail) => console.warn(message, detail),
        }),
        resendSnapshot: snapshots.resend,
        stageFiles: (files) => void staging.add(files),
        selectHome: () => setActiveTab('Home'),
      }),
    [orchestrator, watch, snapshots, staging],
  );

  // Reads whose answers only redraw Home wait for its first paint.
  useEffect(() => afterFirstPaint(() => docks.start()), [docks]);
  // A dock tells when it was last used: read the history again as soon as a copy was recorded,
  // not only at the next periodic reload.
  const { receiptsRevision } = copy;
  useEffect(() => {
    if (receiptsRevision > 0) void docks.refresh();
  }, [docks, receiptsRevision]);
  useEffect(() => () => orchestrator.dispose(), [orchestrator]);

  // The settings that steer a copy, read at start and whenever the Settings dialog opens or closes.
  useEffect(() => {
    let live = true;
    const readSettings = () =>
      loadAppSettings((command, args) => invoke(command, args)).then(
        (record) => {
          if (!live) return;
          const read = readSessionSettings(record);
          setFloatingFEnabled(record.floatingFEnabled === true);
          setFTheme((known) => (known === undefined ? record.fTheme : known));
          setSessionSettings(read);
          setSoundsEnabled(read.notificationSounds);
          orchestrator.keepAwakeSettingRead(read.keepAwake);
          const seeding = readSeeding(record);
          const last = lastSeeding.current;
          lastSeeding.current = seeding;
          setOptions((current) => seedChoices(current, seeding, last));
          setChoicesSeeded(true);
        },
        () => {
          // The page's own defaults stand; hand-overs need not wait for them any longer.
          if (live) setChoicesSeeded(true);
        },
      );
    const stopWaiting = afterFirstPaint(() => void readSettings());
    return () => {
      live = false;
      stopWaiting();
    };
  }, [settingsReads, orchestrator]);

  const openSettings = useCallback(() => {
    setSettingsOpen(true);
    setSettingsReads((n) => n + 1);
  }, []);
  const closeSettings = useCallback(() => {
    setSettingsOpen(false);
    void models.settings.close().finally(() => setSettingsReads((n) => n + 1));
  }, [models.settings]);
  useEffect(() => () => models.settings.dispose(), [models.settings]);

  // Settings and History are not on the compact card, so their keys wait for the full window.
  const showsCompact = useRef(false);
  showsCompact.current = compact.presentation.view === 'compact';
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (showsCompact.current || shouldIgnoreShortcut(event)) return;
      const shortcut = mainWindowShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      if (shortcut === 'settings') openSettings();
      else setActiveTab('History');
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [openSettings]);

  const lastDestination = copy.lastDestination;
  const homeDocks: HomeDocks = {
    snapshot: dockSnapshot,
    availability: (dock: Dock) =>
      availabilityOf(dock, dockSnapshot.existence, stagingSnapshot.summary.knownBytes),
    pin: (path) => void docks.pin(path),
    unpin: (path) => void docks.unpin(path),
  };

  const openLastDestination = () => {
    if (lastDestination) void orchestrator.openPath(lastDestination);
  };

  // The dialogs stay open through the compact view, drawn only beside the full window.
  const full = compact.presentation.view !== 'compact';
  const dialogs = (
    <>
      <SettingsDialog
        open={settingsOpen}
        drawn={full}
        onClose={closeSettings}
        store={models.settings}
      />
      <CheckCopiedFilesDialog open={checkOpen} drawn={full} onClose={() => setCheckOpen(false)} />
    </>
  );

  if (!full) {
    return (
      <>
        <CompactWindow
          controller={models.presentation}
          model={compact.model}
          variant={compact.presentation.variant}
          material={material}
          floatingFEnabled={floatingFEnabled}
          onPause={orchestrator.pause}
          onResume={orchestrator.resume}
          onCancel={orchestrator.cancel}
          onResolve={models.conflicts.answer}
          onOpenFolder={openLastDestination}
        />
        {dialogs}
      </>
    );
  }

  return (
    <>
      <div className="flex h-screen w-screen items-stretch justify-center transition-colors duration-500">
        <main className="flex h-full w-full flex-col overflow-hidden rounded-lg border border-[var(--f-stroke-window)] bg-[var(--window-bg)]">
          <TitleBar
            activeTab={activeTab}
            onTabChange={setActiveTab}
            onSettingsOpen={openSettings}
            onCompactView={collapse}
          />
          {activeTab === 'Home' ? (
            <HomeView
              transfer={card}
              activity={activity}
              canScan
              transferActions={{
                onPause: orchestrator.pause,
                onResume: orchestrator.resume,
                onCancel: orchestrator.cancel,
                onCompact: collapse,
                onResolve: models.conflicts.answer,
                onRetry: orchestrator.retry,
                onOpenFolder: openLastDestination,
                onCopyElsewhere: orchestrator.copyElsewhere,
                onScan: () => setCheckOpen(true),
                onPin: () => {
                  if (lastDestination) void docks.pin(lastDestination);
                },
                onDismiss: orchestrator.dismiss,
              }}
              staging={staging}
              docks={homeDocks}
              options={options}
              onOptionsChange={setOptions}
              onCopyTo={(destination, files) => orchestrator.copyTo(destination, files, options)}
              onOpenPath={(path) => void orchestrator.openPath(path)}
              onPickDestination={() => void orchestrator.pickDestination(options)}
              onShowHistory={() => setActiveTab('History')}
              queue={{ model: queueModel, onReorder: queue.reorder, onRemove: queue.remove }}
            />
          ) : (
            <HistoryTab
              receipts={models.receipts}
              receiptsRevision={copy.receiptsRevision}
              retryingTransferId={copy.retryingTransferId}
              onCopyAgain={(sources) => {
                void staging.add(sources);
                setActiveTab('Home');
              }}
              onOpenFolder={(path) => void orchestrator.openPath(path)}
              retryFailed={(id, destination, acceptChanged) =>
                void orchestrator.retryFailed(id, destination, acceptChanged)
              }
            />
          )}
        </main>
      </div>
      {dialogs}
    </>
  );
}
