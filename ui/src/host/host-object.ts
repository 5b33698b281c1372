// The shape of the object the desktop host injects into every page before any page script runs.

export type NativeTheme = 'light' | 'dark' | null;

export interface DragDropEvent {
  type: 'enter' | 'over' | 'leave' | 'drop';
  paths?: string[];
  /** Physical pixels of the view. */
  position?: { x: number; y: number };
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
}

export interface PathMetadata {
  isDirectory: boolean;
  isFile: boolean;
}

export type Unlisten = () => void;

export interface FenkHostObject {
  readonly label: string;
  readonly platform: string;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Some hosts answer once the subscription is in place. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
  emit(event: string, payload: unknown): Promise<void> | void;
  onFocusChanged(handler: (focused: boolean) => void): Unlisten;
  onDragDrop(handler: (event: DragDropEvent) => void): Unlisten;
  minimize(): Promise<void> | void;
  toggleMaximize(): Promise<void> | void;
  close(): Promise<void> | void;
  setSize(width: number, height: number): Promise<void> | void;
  setTheme(theme: NativeTheme): Promise<void> | void;
  startDragging(): Promise<void> | void;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  stat(path: string): Promise<PathMetadata>;
}

declare global {
  interface Window {
    __FENK_HOST__?: FenkHostObject;
  }
}
