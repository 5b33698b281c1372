// Files handed to Fenk from the file manager (its menu entry, a second launch, the hotkey): each
// hand-over is numbered, and only the latest may act, so two batches in quick succession route
// only the later one. A batch the routing rules send to one folder is copied (or queued) at once;
// any other opens the quick route, and when that fails lands on Home's staging list.

import type { CommandName } from '../host/bridge-names';
import { routeByExtension, type RoutingRule } from '../transfer/extension-routing';
import type { RouteSource } from '../transfer/copy-queue';
import type { TransferStatus } from '../transfer/transfer-session';

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface HandOverDeps {
  invoke: Invoke;
  /** The stored routing rules; may reject. */
  readRoutingRules(): Promise<readonly RoutingRule[]>;
  /** The session's status as last observed. */
  status(): TransferStatus;
  isBusy(): boolean;
  /** Resolves once Home's choices hold the stored settings. */
  choicesSeeded(): Promise<void>;
  /** Starts or queues a routed batch with Home's current choices, and says so. */
  copyRouted(files: string[], destination: string, source: RouteSource): void;
  stageFiles(files: string[]): void;
  selectHome(): void;
  log(message: string, detail: unknown): void;
}

export interface HandOverBatch {
  files: string[];
  source: RouteSource | null;
}

export interface HandOver {
  /** A `send-to-fenk` event. */
  receive(payload: unknown): void;
  /** Picks up a batch that arrived before the page was ready; call once listening. */
  claimWaiting(): void;
  /** The page ends: no request acts any more. */
  stop(): void;
}

/** The files and source of a hand-over; a list that is not one of texts counts as no files. */
export function readHandOver(payload: unknown): (HandOverBatch & { generation?: number }) | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const record = payload as Record<string, unknown>;
  const files =
    Array.isArray(record.files) && record.files.every((file) => typeof file === 'string')
      ? (record.files as string[])
      : [];
  const source =
    record.source === 'hotkey' || record.source === 'context_menu' ? record.source : null;
  const generation = record.generation;
  return typeof generation === 'number' && Number.isFinite(generation)
    ? { files, source, generation }
    : { files, source };
}

export function createHandOver(deps: HandOverDeps): HandOver {
  // Raised once for the page itself, so that an event arriving before the waiting batch is
  // claimed wins over it.
  let sequence = 1;
  const startRequest = sequence;
  let live = true;
  const current = (request: number) => live && request === sequence;
  // A batch an older claim took from the program after a newer request began: the program
  // keeps it no longer, so the newer claim of the same generation routes it.
  let taken: ReturnType<typeof readHandOver> = null;
  const ignore = () => {};

  async function route(batch: HandOverBatch, request: number): Promise<void> {
    if (!current(request)) return;
    const { files } = batch;
    const diagnostic = (stage: string, detail: string) => {
      if (batch.source === 'hotkey') {
        deps.invoke('record_hotkey_diagnostic', { stage, detail }).catch(ignore);
      }
    };
    diagnostic('renderer_event', `send-to-fenk listener received; path_count=${files.length}`);
    if (files.length === 0) return;

    const rules = await deps.readRoutingRules().catch(() => []);
    if (!current(request)) return;
    const destination = routeByExtension(files, rules);
    if (destination !== null) {
      // A batch handed over at start waits for the stored defaults (Privacy Guard) to reach
      // Home's choices, which the copy takes.
      await deps.choicesSeeded();
      if (!current(request)) return;
      diagnostic(
        'renderer_route',
        deps.isBusy()
          ? `active_transfer=${deps.status()}; auto_route=true; queued`
          : 'auto_route=true; QuickRoute not opened',
      );
      deps.copyRouted(files, destination, batch.source ?? 'context_menu');
      return;
    }

    diagnostic(
      'renderer_route',
      `auto_route=false; invoking show_quick_route; path_count=${files.length}`,
    );
    try {
      await deps.invoke('show_quick_route', { files, source: batch.source ?? 'context_menu' });
    } catch (error) {
      if (!current(request)) return;
      diagnostic('renderer_route', `show_quick_route failed: ${String(error)}`);
      deps.stageFiles(files);
      deps.selectHome();
      deps.invoke('show_main_window').catch(ignore);
    }
  }

  /** Claims the stored batch of a generation (null: whatever waits) and routes it. */
  async function claim(generation: number | null, request: number, logRefusal: boolean) {
    let answer: unknown;
    try {
      answer = await deps.invoke('take_pending_send_to_fenk', { generation });
    } catch (refusal) {
      if (logRefusal) deps.log('Could not claim pending context-menu route', refusal);
      return;
    }
    let batch = readHandOver(answer);
    if (batch && !current(request)) {
      taken = batch;
      return;
    }
    if (!batch && taken && generation !== null && taken.generation === generation) batch = taken;
    taken = null;
    if (batch && current(request)) await route(batch, request);
  }

  return {
    receive(payload) {
      sequence += 1;
      const request = sequence;
      const batch = readHandOver(payload);
      if (!batch) return;
      if (batch.generation === undefined) void route(batch, request);
      else void claim(batch.generation, request, true);
    },
    claimWaiting() {
      if (sequence === startRequest) void claim(null, startRequest, false);
    },
    stop() {
      live = false;
    },
  };
}
