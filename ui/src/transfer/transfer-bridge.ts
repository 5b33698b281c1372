// What the transfer model needs of the desktop host, passed in so tests can stand in for it.

import { invoke, isHosted, tryListen, type Unlisten } from '../host/host';
import type { CommandName, EventName } from '../host/bridge-names';

export interface TransferBridge {
  /** False in a plain browser: then the model subscribes to nothing and sends no command. */
  isHosted(): boolean;
  invoke(command: CommandName, args?: Record<string, unknown>): Promise<unknown>;
  /** Null when the subscription could not be made. */
  listen<T>(event: EventName, handler: (payload: T) => void): Unlisten | null;
}

export const hostTransferBridge: TransferBridge = {
  isHosted,
  invoke: (command, args) => invoke(command, args),
  listen: (event, handler) => tryListen(event, handler),
};
