import { FilePlus, FolderPlus } from 'lucide-react';
import { CardButton } from './cards/CardButton';

/** Home with nothing staged and no copy to show. */
export function EmptyState({
  onAddFiles,
  onAddFolder,
}: {
  onAddFiles(): void;
  onAddFolder(): void;
}) {
  return (
    <div className="flex flex-col items-start gap-3 rounded-[10px] border border-dashed border-[var(--f-stroke-window)] p-4">
      <div>
        <h2 className="font-heading text-lg font-semibold text-[var(--f-text-1)]">
          What do you want to copy?
        </h2>
        <p className="text-[13px] text-[var(--f-text-2)]">
          Drop files anywhere here, add them below, or use “Send to Fenk” in your file manager.
        </p>
      </div>
      <div className="flex gap-2">
        <CardButton kind="secondary" onClick={onAddFiles}>
          <FilePlus className="size-4" aria-hidden />
          Add files
        </CardButton>
        <CardButton kind="secondary" onClick={onAddFolder}>
          <FolderPlus className="size-4" aria-hidden />
          Add folder
        </CardButton>
      </div>
    </div>
  );
}
