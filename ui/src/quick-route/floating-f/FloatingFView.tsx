import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  emit,
  invoke,
  listen,
  onWindowDragDrop,
  onWindowFocusChanged,
  hostWindow,
  type DragDropEvent,
} from '../../host/host';
import { pushRouteRecent } from '../../home/docks/route-recents';
import { hideAfterSend } from '../hide-after-send';
import { folderKey } from '../../paths/folder-paths';
import { loadAppSettings } from '../../settings/app-settings';
import { QuickRoutePicker } from '../picker/QuickRoutePicker';
import { centreText, type DropHover } from './centre-text';
import { FBody } from './FBody';
import { FPanel } from './FPanel';
import type { FSectionId } from './geometry';
import { F_MATERIALS, isFMaterial, type FMaterial } from './materials';
import {
  LAUNCHER_SNAPSHOT,
  LAUNCHER_SNAPSHOT_REQUEST,
  QUICK_ROUTE_DISMISSED,
  QUICK_ROUTE_SELECTED,
  emitWindowEvent,
  listenWindowEvent,
  readLauncherSnapshot,
  type LauncherSnapshot,
  type QuickRouteChoices,
  type QuickRouteSelected,
} from '../../window-events/window-events';
import { requestRetryMark, retryMarkAfter, type RetryMark } from '../f-sections';
import { FSectionPanel, readProtection, selectionSafety, type SelectionCheck } from './sections';
import { useFGeometry } from './use-f-geometry';
import { readRoute, useFRoute, type FRoute } from './use-f-route';
import { readHotkeyNotice, takeHeldFEvents, type HotkeyNotice } from '../held-f-events';

export const HOTKEY_NOTICE_KEEP_MS = 5_000;
export const DROP_NOTICE_MS = 8_000;
export const DROP_NOTICE =
  'Those items have no file paths: they\u2019re inside an archive (.zip, .rar, .7z), on a device such as a phone, or not files. Extract them first (\u201cExtract all\u201d in the file manager), or drop the archive file itself.';

const invokeCommand = (command: Parameters<typeof invoke>[0], args?: Record<string, unknown>) =>
  invoke(command, args);

/** Text fields and check boxes keep the digit keys for themselves. */
const isTextOrCheckBox = (element: Element | null) =>
  element instanceof HTMLTextAreaElement ||
  element instanceof HTMLSelectElement ||
  (element instanceof HTMLInputElement && element.type !== 'button' && element.type !== 'submit') ||
  (element instanceof HTMLElement && element.isContentEditable);

/** The quick-route window's face while the floating F is switched on. */
export function FloatingFView() {
  const [section, setSection] = useState<FSectionId | null>(null);
  const [material, setMaterial] = useState<FMaterial>('titanium');
  const [chooserOpen, setChooserOpen] = useState(false);
  const [privacyGuard, setPrivacyGuard] = useState(false);
  const [symlinkMode, setSymlinkMode] = useState(false);
  const [verifiedDelivery, setVerifiedDelivery] = useState(false);
  const [liveActivityExpanded, setLiveActivityExpanded] = useState(true);
  const [retryMark, setRetryMark] = useState<RetryMark | null>(null);
  const [dismissedFailure, setDismissedFailure] = useState<number | null>(null);
  const [hotkeyNotice, setHotkeyNotice] = useState<HotkeyNotice | null>(null);
  const [antivirusStatus, setAntivirusStatus] = useState<unknown | null>(null);
  const [dropHover, setDropHover] = useState<DropHover>(null);
  const [dropNotice, setDropNotice] = useState<string | null>(null);
  const [selectionCheck, setSelectionCheck] = useState<SelectionCheck | null>(null);
  // The one stored check, of whichever files it was made for: a check's answer counts only while
  // its own check is still the stored one, wherever the route has gone meanwhile.
  const storedCheck = useRef<SelectionCheck | null>(null);
  const selectionChecks = useMemo(
    () => ({
      read: () => storedCheck.current,
      write: (check: SelectionCheck) => {
        storedCheck.current = check;
        setSelectionCheck(check);
      },
    }),
    [],
  );
  const [unanswered, setUnanswered] = useState(false);
  const [snapshot, setSnapshot] = useState<LauncherSnapshot | null>(null);
  const committing = useRef(false);
  const transferAsked = useRef(false);
  const hotkeyNoticeRef = useRef(hotkeyNotice);
  hotkeyNoticeRef.current = hotkeyNotice;

  const onRoute = useCallback((next: FRoute) => {
    committing.current = false;
    const notice = hotkeyNoticeRef.current;
    if (notice && (next.files.length > 0 || Date.now() - notice.at > HOTKEY_NOTICE_KEEP_MS)) {
      setHotkeyNotice(null);
    }
    if (next.files.length > 0) setDropNotice(null);
    setVerifiedDelivery(false);
    setSection(next.files.length > 0 ? 'destinations' : null);
    // Asked before this F was there to hear it: shown with the route it takes first.
    if (transferAsked.current) setSection('transfer');
    transferAsked.current = false;
  }, []);

  const placeRef = useRef<() => void>(() => {});
  const { route, destinations, folderStatuses, takeOver } = useFRoute({
    onRoute,
    place: () => placeRef.current(),
  });
  const files = route.files;
  const panelShown = section !== null || files.length === 0 || dropNotice !== null;
  const geometry = useFGeometry(panelShown, chooserOpen);
  placeRef.current = geometry.place;
  // Once the picker has taken the F's place, the routes, keys and drops are the picker's alone.
  const ended = geometry.ended;
  /** Routes the native side showed in this window; a send that outlives one leaves it in view. */
  const routesShown = useRef(0);

  // Start: the route, the settings, and the events.
  useEffect(() => {
    if (ended) return;
    const held = takeHeldFEvents();
    if (held.transferAsked) transferAsked.current = true;
    if (held.hotkeyNotice) {
      // Before the start's route is taken over, which keeps or clears it.
      hotkeyNoticeRef.current = held.hotkeyNotice;
      setHotkeyNotice(held.hotkeyNotice);
    }
    void takeOver();
    loadAppSettings(invokeCommand).then(
      (settings) => {
        if (isFMaterial(settings.fTheme)) setMaterial(settings.fTheme);
        setPrivacyGuard(settings.autoSanitize === true);
      },
      () => {},
    );
    const root = document.documentElement;
    const saved = { root: root.style.background, body: document.body.style.background };
    root.style.background = 'transparent';
    document.body.style.background = 'transparent';
    const stops = [
      listen<unknown>('quick-route-refresh', (payload) => {
        routesShown.current += 1;
        void takeOver({ route: readRoute(payload) });
      }),
      onWindowFocusChanged((focused) => {
        if (focused) void takeOver({ onlyIfNew: true });
      }),
      listen<unknown>('f-open-section', (payload) => {
        if (payload === 'transfer') setSection('transfer');
      }),
      listen<unknown>('hotkey-no-selection', (payload) => {
        const notice = readHotkeyNotice(payload, Date.now());
        if (notice) setHotkeyNotice(notice);
      }),
      listen<unknown>('f-theme-changed', (payload) => {
        if (isFMaterial(payload)) setMaterial(payload);
      }),
      listenWindowEvent(LAUNCHER_SNAPSHOT, (payload) => {
        const next = readLauncherSnapshot(payload);
        if (!next) return;
        setSnapshot(next);
        setRetryMark((mark) => retryMarkAfter(mark, next));
      }),
    ];
    emitWindowEvent(LAUNCHER_SNAPSHOT_REQUEST, null);
    return () => {
      held.release();
      for (const stop of stops) stop();
      root.style.background = saved.root;
      document.body.style.background = saved.body;
    };
  }, [takeOver, ended]);

  // Privacy asks for the antivirus's state each time it opens; a late answer is dropped.
  useEffect(() => {
    if (section !== 'privacy') return;
    let current = true;
    invoke('get_antivirus_status').then(
      (answer) => {
        if (current && readProtection(answer) !== null) setAntivirusStatus(answer);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [section]);

  // Files dropped onto the F.
  const dropTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const showDropNotice = useCallback(() => {
    setDropNotice(DROP_NOTICE);
    clearTimeout(dropTimer.current);
    dropTimer.current = setTimeout(() => setDropNotice(null), DROP_NOTICE_MS);
  }, []);
  const dismissDropNotice = useCallback(() => {
    clearTimeout(dropTimer.current);
    setDropNotice(null);
  }, []);
  useEffect(() => () => clearTimeout(dropTimer.current), []);
  const dropHoverRef = useRef(dropHover);
  dropHoverRef.current = dropHover;
  useEffect(() => {
    if (ended) return;
    return onWindowDragDrop((event: DragDropEvent) => {
      const paths = (event.paths ?? []).filter((p) => typeof p === 'string');
      switch (event.type) {
        case 'enter':
          setDropHover(paths.length > 0 ? 'files' : 'noPaths');
          dismissDropNotice();
          break;
        case 'over':
          if (dropHoverRef.current === null) setDropHover('files');
          break;
        case 'leave':
          if (dropHoverRef.current === 'noPaths') showDropNotice();
          setDropHover(null);
          break;
        case 'drop':
          setDropHover(null);
          if (paths.length > 0)
            void takeOver({ route: { files: paths, source: 'drop' }, place: false });
          else showDropNotice();
          break;
      }
    });
  }, [ended, takeOver, showDropNotice, dismissDropNotice]);

  // A commit reads the selection and switches as they are when it happens: a folder dialog that
  // closes after a newer route took over sends that route, not the one it was opened for.
  const choices = useRef({ files, privacyGuard, symlinkMode, verifiedDelivery });
  choices.current = { files, privacyGuard, symlinkMode, verifiedDelivery };
  const commit = useCallback(
    (destination: string, workflow?: { id: string; verifiedDelivery?: boolean }) => {
      const { files, privacyGuard, symlinkMode, verifiedDelivery } = choices.current;
      // Every destination here was chosen, not typed: it is sent as it is, since white space is
      // part of a name here.
      const wantsVerify = verifiedDelivery || workflow?.verifiedDelivery === true;
      if (destination.trim() === '' || files.length === 0 || committing.current) return;
      if (wantsVerify && (privacyGuard || symlinkMode)) return;
      committing.current = true;
      pushRouteRecent(destination);
      const options: QuickRouteChoices = { privacyGuard, symlinkMode };
      if (workflow) options.workflowId = workflow.id;
      if (verifiedDelivery) options.verifiedDelivery = true;
      const selected: QuickRouteSelected = { destination, files, options };
      void hideAfterSend(emit(QUICK_ROUTE_SELECTED, selected), () => routesShown.current);
    },
    [],
  );

  const dismiss = useCallback(() => {
    void hideAfterSend(
      emit(QUICK_ROUTE_DISMISSED, null).catch(() => {}),
      () => routesShown.current,
    );
  }, []);

  // The window's keys: Escape closes the section or dismisses the F; digits send to a destination.
  const keys = useRef({ ended, section, destinations, folderStatuses, commit, dismiss });
  keys.current = { ended, section, destinations, folderStatuses, commit, dismiss };
  useEffect(() => {
    const up = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || keys.current.ended) return;
      if (keys.current.section !== null) setSection(null);
      else keys.current.dismiss();
    };
    const down = (event: KeyboardEvent) => {
      const { section: open, destinations: list, folderStatuses: statuses } = keys.current;
      if (keys.current.ended) return;
      if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
      if (!/^[1-9]$/.test(event.key) || open !== 'destinations') return;
      if (isTextOrCheckBox(document.activeElement)) return;
      const dock = list[Number(event.key) - 1];
      if (!dock) return;
      const status = statuses?.get(folderKey(dock.path)) ?? 'checking';
      if (status === 'checking' || status === 'missing' || status === 'inaccessible') return;
      event.preventDefault();
      keys.current.commit(dock.path);
    };
    window.addEventListener('keyup', up);
    window.addEventListener('keydown', down);
    return () => {
      window.removeEventListener('keyup', up);
      window.removeEventListener('keydown', down);
    };
  }, []);

  const chooseMaterial = useCallback((next: FMaterial) => {
    setMaterial(next);
    invoke('set_f_theme', { theme: next }).catch(() => {});
  }, []);
  const toggleSection = useCallback(
    (id: FSectionId) => setSection((open) => (open === id ? null : id)),
    [],
  );
  const startMove = useCallback(() => {
    invoke('begin_f_drag').catch(() => {});
    hostWindow.startDragging().catch(() => {});
  }, []);

  const filesKey = JSON.stringify(files);
  const currentCheck = selectionCheck?.key === filesKey ? selectionCheck : null;
  const safety = useMemo(
    () => selectionSafety(files, currentCheck, antivirusStatus, unanswered),
    [files, currentCheck, antivirusStatus, unanswered],
  );
  const centre = centreText(dropHover, section, files, snapshot);

  if (geometry.ended) return <QuickRoutePicker />;

  return (
    <div
      className="fenk-f-view"
      data-fenk-theme={material}
      data-panel-side={geometry.side}
      data-window="quick-route"
    >
      <div className="fenk-f-view__f" data-side={geometry.side}>
        <FBody
          theme={material}
          availableFThemes={F_MATERIALS}
          section={section}
          centre={centre}
          safety={safety}
          onSection={toggleSection}
          onTheme={chooseMaterial}
          onChooserOpenChange={setChooserOpen}
          copying={snapshot?.status === 'running'}
          onMoveStart={startMove}
        />
      </div>
      {panelShown && (
        <FPanel
          side={geometry.side}
          usableHeight={geometry.usableHeight}
          contentRef={geometry.panelContent}
          dropNotice={dropNotice}
          onDismissDropNotice={dismissDropNotice}
          nothingSelected={files.length === 0 && section === null}
          hotkeyNotice={hotkeyNotice?.text ?? null}
        >
          {section && (
            <FSectionPanel
              section={section}
              files={files}
              destinations={destinations}
              folderStatuses={folderStatuses}
              privacyGuard={privacyGuard}
              onPrivacyGuardChange={setPrivacyGuard}
              symlinkMode={symlinkMode}
              onSymlinkModeChange={setSymlinkMode}
              verifiedDelivery={verifiedDelivery}
              onVerifiedDeliveryChange={setVerifiedDelivery}
              antivirusStatus={antivirusStatus}
              unanswered={unanswered}
              onUnanswered={() => setUnanswered(true)}
              selectionCheck={currentCheck}
              selectionChecks={selectionChecks}
              snapshot={snapshot}
              liveActivityExpanded={liveActivityExpanded}
              onLiveActivityExpandedChange={setLiveActivityExpanded}
              retryingTransfer={retryMark?.transferId ?? null}
              onRetryingTransferChange={(id) =>
                setRetryMark(id === null ? null : requestRetryMark(id, snapshot))
              }
              failureDismissed={snapshot !== null && snapshot.copyKey === dismissedFailure}
              onDismissFailure={setDismissedFailure}
              onCommit={commit}
              onOpenSection={setSection}
            />
          )}
        </FPanel>
      )}
    </div>
  );
}
