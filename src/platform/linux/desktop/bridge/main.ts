// The script the host injects at document start. The host wraps it in a function
// whose parameter FENK_BRIDGE_CONFIG carries the window's label and the system.

import { installFenkHost, type BridgeConfig } from './host-bridge';

declare const FENK_BRIDGE_CONFIG: BridgeConfig;

interface WebKitMessageHandlers {
  webkit?: { messageHandlers?: { fenk?: { postMessage(message: string): Promise<unknown> } } };
}

const handler = (globalThis as unknown as WebKitMessageHandlers).webkit?.messageHandlers?.fenk;
if (handler) {
  installFenkHost(globalThis as unknown as Window, FENK_BRIDGE_CONFIG, (message) =>
    handler.postMessage(message),
  );
}
