import { useState } from 'react';
import { cn } from '../../styles/cn';
import type { ActivityModel } from '../../transfer/activity-model';
import type { CapsuleDetail } from './capsule-texts';
import { LiveActivityPanel } from './LiveActivityPanel';
import { ProgressCapsule } from './ProgressCapsule';

export interface CurrentTransferSectionProps {
  destination: string;
  percent: number | null;
  status: 'running' | 'paused';
  activity: ActivityModel;
  detail: CapsuleDetail;
  onPause(): void;
  onResume(): void;
  onCancel(): void;
}

/** Home's live view of a plain copy that runs or is paused: the capsule over the panel. */
export function CurrentTransferSection(props: CurrentTransferSectionProps) {
  // Collapsed whenever the section is shown anew; kept while the copy pauses and resumes.
  const [expanded, setExpanded] = useState(false);
  return (
    <section
      aria-label="Current transfer"
      data-fenk-theme="titanium"
      className={cn('w-full', !expanded && 'sticky top-0 z-20')}
    >
      <ProgressCapsule
        destination={props.destination}
        percent={props.percent}
        status={props.status}
        copiedCount={props.activity.counts.copied}
        detail={props.detail}
        onPause={props.onPause}
        onResume={props.onResume}
        onCancel={props.onCancel}
        onOpenDetails={() => setExpanded(true)}
      />
      <LiveActivityPanel
        model={props.activity}
        expanded={expanded}
        onExpandedChange={setExpanded}
        onViewAll={() => setExpanded(true)}
      />
    </section>
  );
}
