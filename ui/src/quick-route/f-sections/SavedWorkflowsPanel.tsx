import { Play } from 'lucide-react';
import { useId } from 'react';
import { useSavedWorkflows, workflowBlocked, type SavedWorkflow } from './saved-workflows';

export interface SavedWorkflowsPanelProps {
  /** The route has files. */
  canRun: boolean;
  /** GPS removal or links are on. */
  incompatibleWithVerification: boolean;
  /** The verify switch is on. */
  verifyRequested: boolean;
  /** Sends the selection to the workflow's destination, with the workflow. */
  run(workflow: SavedWorkflow): void;
}

const BLOCKED_TOOLTIP = 'Turn off links and GPS removal to run this workflow';

/** Named destinations the user sends to often: run, edit, remove and create them. */
export function SavedWorkflowsPanel(props: SavedWorkflowsPanelProps) {
  const { state, edit, updateEdited, cancelEdit, pickFolder, save, remove } = useSavedWorkflows();
  const { workflows, edited, busy, error } = state;
  const nameId = useId();
  return (
    <section
      aria-label="Saved Workflows"
      className="mt-3.5 border-t border-[color-mix(in_srgb,var(--f-text)_12%,transparent)] pt-3"
    >
      <h3 className="text-[13.5px] font-semibold">Saved workflows</h3>
      <p className="f-muted text-[12px]">
        Send the selection to a destination you use often, in one click.
      </p>
      {error !== null && (
        <p role="alert" className="mt-1.5 text-[12px] text-[var(--f-danger)]">
          {error}
        </p>
      )}
      {workflows.length > 0 && (
        <ul className="mt-2 flex flex-col gap-1.5">
          {workflows.map((workflow) => {
            const blocked = workflowBlocked(
              workflow,
              props.verifyRequested,
              props.incompatibleWithVerification,
            );
            return (
              <li key={workflow.id} className="flex items-center gap-2">
                <button
                  type="button"
                  className="f-button min-w-0 flex-1"
                  data-own-sound=""
                  title={blocked ? BLOCKED_TOOLTIP : workflow.destination}
                  disabled={!props.canRun || busy || blocked}
                  onClick={() => props.run(workflow)}
                >
                  <Play aria-hidden="true" />
                  <span className="truncate">Run {workflow.name}</span>
                  {(workflow.verifiedDelivery || props.verifyRequested) && (
                    <span className="f-badge ml-auto">Verify</span>
                  )}
                </button>
                <button
                  type="button"
                  className="f-link text-[12px]"
                  aria-label={`Edit ${workflow.name}`}
                  disabled={busy}
                  onClick={() => edit(workflow)}
                >
                  Edit
                </button>
                <button
                  type="button"
                  className="f-link text-[12px]"
                  aria-label={`Remove ${workflow.name}`}
                  disabled={busy}
                  onClick={() => remove(workflow)}
                >
                  Remove
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {edited !== null ? (
        <form
          className="mt-2.5 flex flex-col gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <div>
            <label htmlFor={nameId} className="f-field-label">
              Name
            </label>
            <input
              id={nameId}
              className="f-input"
              aria-label="Workflow name"
              placeholder="Client deliveries"
              value={edited.name}
              onChange={(event) => updateEdited({ name: event.target.value })}
            />
          </div>
          <div className="flex min-w-0 items-center gap-2 text-[12px]">
            <span className="f-muted min-w-0 flex-1 truncate" title={edited.destination}>
              {edited.destination}
            </span>
            <button type="button" className="f-link" disabled={busy} onClick={pickFolder}>
              Change destination
            </button>
          </div>
          <label className="flex items-center gap-2 text-[12.5px]">
            <input
              type="checkbox"
              checked={edited.verifiedDelivery}
              onChange={(event) => updateEdited({ verifiedDelivery: event.target.checked })}
            />
            Verify delivery
          </label>
          <div className="flex items-center gap-3">
            <button
              type="submit"
              className="f-button"
              data-variant="primary"
              disabled={busy || edited.name.trim() === ''}
            >
              Save workflow
            </button>
            <button type="button" className="f-link" disabled={busy} onClick={cancelEdit}>
              Cancel
            </button>
          </div>
        </form>
      ) : (
        <button type="button" className="f-button mt-2.5" disabled={busy} onClick={pickFolder}>
          New workflow
        </button>
      )}
    </section>
  );
}
