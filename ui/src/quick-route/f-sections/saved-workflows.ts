// The saved-workflows block's state: the list, the workflow being edited, one busy task at a time
// and the last refusal. The block is built anew each time its section opens; answers that come
// after it went away are dropped. A save or removal that ends before the list has been read is
// laid over the list when it comes, since the list may have been read before that change.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, openDialog } from '../../host/host';
import { refusalMessage } from '../../history/receipts-store';

export interface SavedWorkflow {
  id: string;
  name: string;
  destination: string;
  verifiedDelivery: boolean;
}

export interface EditedWorkflow {
  /** Absent for a workflow not saved yet. */
  id?: string;
  name: string;
  destination: string;
  verifiedDelivery: boolean;
}

export interface WorkflowsState {
  workflows: SavedWorkflow[];
  edited: EditedWorkflow | null;
  busy: boolean;
  error: string | null;
}

function readWorkflow(value: unknown): SavedWorkflow | null {
  const w = value as Partial<SavedWorkflow> | null;
  if (typeof w !== 'object' || w === null) return null;
  if (typeof w.id !== 'string' || typeof w.name !== 'string') return null;
  if (typeof w.destination !== 'string') return null;
  return {
    id: w.id,
    name: w.name,
    destination: w.destination,
    verifiedDelivery: w.verifiedDelivery === true,
  };
}

export function readWorkflows(answer: unknown): SavedWorkflow[] {
  if (!Array.isArray(answer)) return [];
  return answer.map(readWorkflow).filter((w): w is SavedWorkflow => w !== null);
}

/** The stored workflow replaces the first entry with its id, the one the native side edited (a
 * hand-edited file may hold an id twice), or is added at the end. */
export function withSaved(list: readonly SavedWorkflow[], saved: SavedWorkflow): SavedWorkflow[] {
  const at = list.findIndex((w) => w.id === saved.id);
  return at < 0 ? [...list, saved] : list.map((w, index) => (index === at ? saved : w));
}

/** Whether a workflow cannot run with these switches: verifying asks for a plain copy. */
export function workflowBlocked(
  workflow: SavedWorkflow,
  verifyRequested: boolean,
  linksOrGpsRemoval: boolean,
): boolean {
  return (workflow.verifiedDelivery || verifyRequested) && linksOrGpsRemoval;
}

export function useSavedWorkflows() {
  const [state, setState] = useState<WorkflowsState>({
    workflows: [],
    edited: null,
    busy: false,
    error: null,
  });
  const alive = useRef(true);
  /** The changes made to the list so far while it has not been read yet; null once it has. */
  const unlisted = useRef<Array<(list: SavedWorkflow[]) => SavedWorkflow[]> | null>([]);
  const change = useCallback((next: (s: WorkflowsState) => WorkflowsState) => {
    if (alive.current) setState(next);
  }, []);

  useEffect(() => {
    alive.current = true;
    unlisted.current = [];
    invoke('list_saved_workflows').then(
      (answer) => {
        const changes = unlisted.current ?? [];
        unlisted.current = null;
        const workflows = changes.reduce((list, apply) => apply(list), readWorkflows(answer));
        change((s) => ({ ...s, workflows }));
      },
      (refusal) => {
        unlisted.current = null;
        change((s) => ({ ...s, error: refusalMessage(refusal) }));
      },
    );
    return () => {
      alive.current = false;
    };
  }, [change]);

  /** Changes the shown list, and the list still to be read. */
  const changeList = (apply: (list: SavedWorkflow[]) => SavedWorkflow[]) => {
    unlisted.current?.push(apply);
    change((s) => ({ ...s, workflows: apply(s.workflows) }));
  };

  // One busy task: sets the busy flag, clears the error, shows a refusal, clears the flag.
  const busyTask = (task: () => Promise<void>) => {
    change((s) => ({ ...s, busy: true, error: null }));
    task()
      .catch((refusal) => change((s) => ({ ...s, error: refusalMessage(refusal) })))
      .finally(() => change((s) => ({ ...s, busy: false })));
  };

  const pickFolder = () =>
    busyTask(async () => {
      const answer = await openDialog({
        directory: true,
        multiple: false,
        title: 'Choose the workflow destination',
      });
      const path = Array.isArray(answer) ? answer[0] : answer;
      if (typeof path !== 'string' || path === '') return;
      change((s) => ({
        ...s,
        edited: s.edited
          ? { ...s.edited, destination: path }
          : { name: '', verifiedDelivery: false, destination: path },
      }));
    });

  const save = () => {
    const edited = state.edited;
    if (edited === null || edited.name.trim() === '') return;
    busyTask(async () => {
      const answer = await invoke('save_workflow', {
        id: edited.id ?? null,
        name: edited.name,
        destination: edited.destination,
        verifiedDelivery: edited.verifiedDelivery,
      });
      const saved = readWorkflow(answer);
      if (saved === null) throw 'The workflow could not be saved.';
      changeList((list) => withSaved(list, saved));
      change((s) => ({ ...s, edited: null }));
    });
  };

  const remove = (workflow: SavedWorkflow) =>
    busyTask(async () => {
      await invoke('remove_workflow', { id: workflow.id });
      changeList((list) => list.filter((w) => w.id !== workflow.id));
      change((s) => ({ ...s, edited: s.edited?.id === workflow.id ? null : s.edited }));
    });

  return {
    state,
    edit: (workflow: SavedWorkflow) => change((s) => ({ ...s, edited: { ...workflow } })),
    updateEdited: (next: Partial<EditedWorkflow>) =>
      change((s) => (s.edited ? { ...s, edited: { ...s.edited, ...next } } : s)),
    cancelEdit: () => change((s) => ({ ...s, edited: null })),
    pickFolder,
    save,
    remove,
  };
}
