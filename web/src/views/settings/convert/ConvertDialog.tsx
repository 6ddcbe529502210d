import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Button, Dropdown, Modal, SettingRow, SettingSection } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import type { ConversionKind, StashItem } from "../../../types";
import {
  convertClassOf,
  DOCUMENT_FORMATS,
  estimateText,
  IMAGE_FORMATS,
  offersImageFormats,
  withFormat,
  type ConvertClass,
} from "./conversion";
import { ImageTargetRows } from "./ImageTargetRows";
import { useConvertDialogStore, useConvertDialogView } from "./convertDialogStore";

const THUMBS = 4;

export function ItemThumbStrip({ items }: { items: readonly StashItem[] }) {
  if (items.length === 0) return null;
  return (
    <div className="flex items-center gap-2" data-thumbs>
      {items.slice(0, THUMBS).map((item) => (
        <div
          key={item.id}
          title={item.name}
          className="flex h-12 w-12 items-center justify-center overflow-hidden rounded-[10px] border border-(--color-border) bg-(--color-surface-2) text-(--color-text-secondary)"
        >
          {item.preview && item.kind === "image" ? (
            <img src={item.preview} alt="" className="h-full w-full object-cover" />
          ) : (
            <Icon name="file" size={18} />
          )}
        </div>
      ))}
      {items.length > THUMBS && (
        <span className="text-[11px] text-(--color-text-secondary)">+{items.length - THUMBS} more</span>
      )}
    </div>
  );
}

export function ConvertFormatPicker({
  target,
  firstClass,
  onChange,
}: {
  target: ConversionKind;
  firstClass: ConvertClass | null;
  onChange(target: ConversionKind): void;
}) {
  const { t } = useTranslation();
  if (offersImageFormats(target, firstClass)) {
    return (
      <Dropdown
        label={t("convert.format")}
        value={target.type === "image" ? target.format : "webp"}
        options={IMAGE_FORMATS}
        onChange={(v) => onChange(withFormat(target, v))}
      />
    );
  }
  return (
    <Dropdown
      label={t("convert.format")}
      value={target.format}
      options={DOCUMENT_FORMATS}
      onChange={(v) => onChange(withFormat(target, v))}
    />
  );
}

export function ConvertDialog() {
  const { t } = useTranslation();
  const { itemIds, open, close } = useConvertDialogStore();
  const view = useConvertDialogView();
  const { items, target, estimate, estimating, running, error } = view;
  const first = items[0] ?? null;

  useEffect(() => {
    if (open && itemIds.length > 0) void useConvertDialogView.getState().load(itemIds);
  }, [open, itemIds]);

  useEffect(() => {
    useConvertDialogView.getState().estimateFor(open, first, target);
  }, [open, first, target]);

  if (itemIds.length === 0) return null;

  const setTarget = view.setTarget;
  const text = estimateText(estimate);
  const title =
    itemIds.length === 1 ? t("convert.title.one", { name: first?.name ?? "" }) : t("convert.title.many", { count: itemIds.length });

  return (
    <Modal
      open={open}
      onClose={close}
      width={460}
      title={title}
      subtitle={t("convert.subtitle")}
      footer={
        <>
          <Button variant="ghost" onClick={close}>
            {t("convert.cancel")}
          </Button>
          <Button variant="primary" disabled={running} onClick={() => void view.convert(itemIds, close)}>
            {running ? t("convert.running") : t("convert.run")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <ItemThumbStrip items={items} />
        <SettingSection>
          <SettingRow
            icon="image"
            label={t("convert.format")}
            control={
              <ConvertFormatPicker target={target} firstClass={first ? convertClassOf(first) : null} onChange={setTarget} />
            }
          />
          {target.type === "image" && (
            <ImageTargetRows
              kind={target}
              onChange={setTarget}
              texts={{
                quality: t("convert.quality"),
                webpHint: t("convert.qualityWebpHint"),
                resize: t("convert.resize"),
                resizeHint: target.maxDimension
                  ? t("convert.resizeOnHint", { px: target.maxDimension })
                  : t("convert.resizeOffHint"),
                maxDimension: t("convert.maxDimension"),
              }}
            />
          )}
          {target.type === "image" && (text !== "" || estimating) && (
            <SettingRow
              icon="sparkle"
              label={t("convert.estimate")}
              control={
                <span
                  className="text-mono flex items-center gap-1.5 text-[12px] text-(--color-text-secondary)"
                  data-estimate
                >
                  {estimating && (
                    <span className="pc-spinner h-[11px]! w-[11px]!" role="status" aria-label={t("convert.estimating")} />
                  )}
                  {text || (estimating ? "…" : "")}
                </span>
              }
            />
          )}
        </SettingSection>
        {error && (
          <p role="alert" className="m-0 text-[12px] text-(--color-danger)">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
