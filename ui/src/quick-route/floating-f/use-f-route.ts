// The F view's selection: taking over the route the native side shows (or files dropped onto the
// F), with the destinations it offers. Answers of superseded requests are dropped by counters.

import { useCallback, useRef, useState } from 'react';
import { invoke } from '../../host/host';
import {
  checkDockFolders,
  loadDockSet,
  type DockFolderStatus,
} from '../../home/docks/dock-loading';
import { orderedDocks, type Dock } from '../../home/docks/dock-model';
import { loadAppSettings } from '../../settings/app-settings';
import { setSoundsEnabled } from '../../sounds/sounds';

export const MAX_F_DESTINATIONS = 9;

export interface FRoute {
  files: string[];
  source: 'context_menu' | 'hotkey' | 'drop';
}

export const EMPTY_ROUTE: FRoute = Object.freeze({ files: [], source: 'hotkey' }) as FRoute;

/** A route payload as the native side or a drop gives it; anything else is the empty route. */
export function readRoute(value: unknown): FRoute {
  if (typeof value !== 'object' || value === null) return EMPTY_ROUTE;
  const { files, source } = value as { files?: unknown; source?: unknown };
  const paths = Array.isArray(files) ? files.filter((f): f is string => typeof f === 'string') : [];
  const known = source === 'context_menu' || source === 'drop' ? source : 'hotkey';
  return { files: paths, source: known };
}

export interface TakeOverOptions {
  route?: FRoute;
  onlyIfNew?: boolean;
  place?: boolean;
}

const invokeCommand = (command: Parameters<typeof invoke>[0], args?: Record<string, unknown>) =>
  invoke(command, args);

/** hooks run inside a take-over, in its order: onRoute once the route is known (not when dropped),
 * place at its end when asked. */
export function useFRoute(hooks: { onRoute: (route: FRoute) => void; place: () => void }) {
  const [route, setRoute] = useState<FRoute>(EMPTY_ROUTE);
  const [destinations, setDestinations] = useState<Dock[]>([]);
  const [folderStatuses, setFolderStatuses] = useState<Map<string, DockFolderStatus> | null>(null);
  const routeRequest = useRef(0);
  const destinationRequest = useRef(0);
  const lastFiles = useRef<string | null>(null);
  const hooksRef = useRef(hooks);
  hooksRef.current = hooks;

  const takeOver = useCallback(
    async ({ route: given, onlyIfNew = false, place = true }: TakeOverOptions = {}) => {
      const ticket = ++routeRequest.current;
      const next = given ?? readRoute(await invoke('get_pending_route').catch(() => null));
      if (ticket !== routeRequest.current) return;
      const filesText = JSON.stringify(next.files);
      if (onlyIfNew && filesText === lastFiles.current) return;
      lastFiles.current = filesText;
      hooksRef.current.onRoute(next);
      setRoute(next);
      setFolderStatuses(null);

      const destinationTicket = ++destinationRequest.current;
      loadAppSettings(invokeCommand).then(
        (settings) => setSoundsEnabled(settings.notificationSounds !== false),
        () => {},
      );
      void (async () => {
        try {
          const { set } = await loadDockSet(invokeCommand, {
            withDrives: false,
            maxRecent: MAX_F_DESTINATIONS,
          });
          if (destinationTicket !== destinationRequest.current) return;
          const list = orderedDocks(set).slice(0, MAX_F_DESTINATIONS);
          setDestinations(list);
          const statuses = await checkDockFolders(invokeCommand, list);
          if (destinationTicket === destinationRequest.current) setFolderStatuses(statuses);
        } catch {
          if (destinationTicket === destinationRequest.current) setFolderStatuses(new Map());
        }
      })();

      if (place) hooksRef.current.place();
    },
    [],
  );

  return { route, destinations, folderStatuses, takeOver };
}
