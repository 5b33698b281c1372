// The picker's state and its loads. Every route shown takes a number; an answer for an older
// route (the folder's metadata, the docks, their existence, the focus request) is dropped. A
// route read takes a number of its own, so that a read which is refused or never answers leaves
// the shown route to finish its loads, while an older read's answer is still dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Dock } from '../../home/docks/dock-model';
import { checkDocksExist, loadDockSet } from '../../home/docks/dock-loading';
import { pushRouteRecent } from '../../home/docks/route-recents';
import { invoke, listen, onWindowFocusChanged, openDialog, statPath } from '../../host/host';
import { hideAfterSend } from '../hide-after-send';
import { MAX_PICKER_DOCKS, type RouteSource } from './picker-texts';
import { sendPickerEvent, type PickerEvent } from './picker-events';

export interface Route {
  files: string[];
  source: RouteSource;
}

export interface PickerState {
  files: string[];
  source: RouteSource;
  singleIsFolder: boolean;
  typedPath: string;
  docks: Dock[];
  dockExistence: ReadonlyMap<string, boolean> | null;
}

const INITIAL: PickerState = {
  files: [],
  source: 'context_menu',
  singleIsFolder: false,
  typedPath: '',
  docks: [],
  dockExistence: null,
};

/** A route as the host hands it over; anything unreadable is none. */
export function readRoute(value: unknown): Route | null {
  if (typeof value !== 'object' || value === null) return null;
  const { files, source } = value as { files?: unknown; source?: unknown };
  if (!Array.isArray(files)) return null;
  return {
    files: files.filter((file): file is string => typeof file === 'string'),
    source: source === 'hotkey' ? 'hotkey' : 'context_menu',
  };
}

export function useQuickRoutePicker() {
  const [state, setState] = useState<PickerState>(INITIAL);
  // Raised when the destination field should take the focus once the view has drawn.
  const [focusTicket, setFocusTicket] = useState(0);
  const loadSeq = useRef(0);
  const readSeq = useRef(0);
  const committed = useRef(false);
  const mounted = useRef(true);
  /** Routes the native side showed in this window; a send that outlives one leaves it in view. */
  const routesShown = useRef(0);
  // A folder chosen with "Choose another folder" outlives the reload that the window's regained
  // focus starts when the dialog closes, in whichever order the two arrive; it lasts until the
  // window next loses the focus or a load has kept it.
  const browsing = useRef(false);
  const browsedPath = useRef<string | null>(null);
  /** The last folder the dialog gave, to tell it from typed text in the field. */
  const chosenPath = useRef<string | null>(null);

  const change = useCallback((seq: number, next: Partial<PickerState>) => {
    if (mounted.current && seq === loadSeq.current) setState((s) => ({ ...s, ...next }));
  }, []);

  const applyRoute = useCallback(
    (seq: number, route: Route, fromFocus: boolean) => {
      committed.current = false;
      const keep = fromFocus && (browsing.current || browsedPath.current !== null);
      const typedPath = browsedPath.current;
      if (keep && typedPath !== null) browsedPath.current = null;
      change(seq, {
        files: route.files,
        source: route.source,
        singleIsFolder: false,
        dockExistence: null,
        ...(keep ? (typedPath !== null ? { typedPath } : {}) : { typedPath: '' }),
      });
      if (route.files.length === 1) {
        statPath(route.files[0]!).then(
          (meta) => change(seq, { singleIsFolder: meta?.isDirectory === true }),
          () => {},
        );
      }
      const call = (command: Parameters<typeof invoke>[0], args?: Record<string, unknown>) =>
        invoke(command, args);
      void loadDockSet(call, { withDrives: false, maxRecent: MAX_PICKER_DOCKS }).then(
        async ({ set }) => {
          if (seq !== loadSeq.current) return;
          const docks = [...set.pinned, ...set.recent].slice(0, MAX_PICKER_DOCKS);
          change(seq, { docks, dockExistence: null });
          const existence = await checkDocksExist(call, docks);
          change(seq, { dockExistence: existence });
        },
      );
      if (seq === loadSeq.current) setFocusTicket((ticket) => ticket + 1);
    },
    [change],
  );

  const load = useCallback(
    (route: Route | null, fromFocus = false) => {
      const read = ++readSeq.current;
      if (route) {
        browsedPath.current = null;
        applyRoute(++loadSeq.current, route, false);
        return;
      }
      invoke('get_pending_route').then(
        (answer) => {
          const pending = readRoute(answer);
          if (pending && read === readSeq.current && mounted.current) {
            applyRoute(++loadSeq.current, pending, fromFocus);
          }
        },
        () => {},
      );
    },
    [applyRoute],
  );

  useEffect(() => {
    mounted.current = true;
    load(null);
    const stopRefresh = listen('quick-route-refresh', (payload) => {
      routesShown.current += 1;
      const route = readRoute(payload) ?? { files: [], source: 'context_menu' as const };
      invoke('record_hotkey_diagnostic', {
        stage: 'quick_route_refresh',
        detail: `native refresh received; source=${route.source}; path_count=${route.files.length}`,
      }).catch(() => {});
      load(route);
    });
    const stopFocus = onWindowFocusChanged((focused) => {
      if (focused) load(null, true);
      else if (!browsing.current) browsedPath.current = null;
    });
    return () => {
      mounted.current = false;
      stopRefresh();
      stopFocus();
    };
  }, [load]);

  const send = (event: PickerEvent) =>
    hideAfterSend(sendPickerEvent(event), () => routesShown.current);

  // A dock's path and a folder the dialog gave are sent as they are, since white space is part
  // of a name here; only what the user typed is trimmed.
  const commit = (path?: string) => {
    const typed = state.typedPath;
    const destination = path ?? (typed === chosenPath.current ? typed : typed.trim());
    if (destination.trim() === '' || committed.current) return;
    committed.current = true;
    browsedPath.current = null;
    pushRouteRecent(destination);
    void send({ name: 'quick-route-selected', payload: { destination, files: state.files } });
  };

  const browse = () => {
    browsing.current = true;
    openDialog({ directory: true, multiple: false, title: 'Choose destination folder' })
      .then(
        (answer) => {
          const path = Array.isArray(answer) ? answer[0] : answer;
          if (typeof path !== 'string' || path === '' || !mounted.current) return;
          browsedPath.current = path;
          chosenPath.current = path;
          setState((s) => ({ ...s, typedPath: path }));
          setFocusTicket((ticket) => ticket + 1);
        },
        () => {},
      )
      .finally(() => {
        browsing.current = false;
      });
  };

  return {
    state,
    focusTicket,
    loadSeq,
    isCommitted: () => committed.current,
    setTypedPath: (typedPath: string) => setState((s) => ({ ...s, typedPath })),
    commit,
    browse,
    openInFenk: () => void send({ name: 'quick-route-open-copy', payload: null }),
    dismiss: () => void send({ name: 'quick-route-dismissed', payload: null }),
  };
}
