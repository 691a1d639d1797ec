// The widget's answer to the core's question before a page signs with a certificate it chose.
#include <panebridge/QCefView.h>

#include <deskhub/MenuEvents.h>

#include <QMessageBox>
#include <QString>

namespace {

QString Text(const std::wstring& text) {
  return QString::fromStdWString(text);
}

}  // namespace

void QCefView::OnSignatureConfirm(const NSEditorApi::CKelSignatureConfirm* question) {
  if (!question) return;
  const bool yes = AskSignatureConfirm(*question);
  // Asked again after the question: a modal dialog lets the host close the view meanwhile.
  CCefView* view = GetCefView();
  if (!view || view->IsDestroy()) return;
  auto* answer = new NSEditorApi::CKelSignatureConfirm();
  answer->put_Id(question->get_Id());
  answer->put_CertificateName(question->get_CertificateName());
  answer->put_CertificateId(question->get_CertificateId());
  answer->put_CertificateDate(question->get_CertificateDate());
  answer->put_Answer(yes);
  auto* event = new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::ConfirmSignature);
  event->SetData(answer);
  view->Apply(event);
}

bool QCefView::AskSignatureConfirm(const NSEditorApi::CKelSignatureConfirm& question) {
  const QString text =
      QStringLiteral("The document is to be signed with a certificate the page chose:\n\n%1\n"
                     "Id: %2\nValid: %3\n\nSign with this certificate?")
          .arg(Text(question.get_CertificateName()), Text(question.get_CertificateId()),
               Text(question.get_CertificateDate()));
  return QMessageBox::question(this, QStringLiteral("Sign the document"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}
