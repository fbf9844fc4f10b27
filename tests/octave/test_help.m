% "help tarnel": its example runs as pasted and does what it says, and the text points to the reference.

help_text = help('tarnel');
check(strncmp(help_text, 'TARNEL', 6), 'help tarnel does not show the tarnel help: %s', help_text(1:min(end, 80)));
help_lines = strsplit(help_text, "\n");

% The example is the run of lines indented by five blanks after the line that starts "Example".
start = find(~cellfun(@isempty, regexp(help_lines, '^\s*Example\>', 'once')), 1);
check(~isempty(start), 'help tarnel has no Example');
example_code = {};
for k = start + 1:numel(help_lines)
  if isempty(example_code) && isempty(regexp(help_lines{k}, '^     \s*\S', 'once'))
    continue;  % the prose that introduces the code
  end
  if isempty(regexp(help_lines{k}, '^     \s*\S', 'once'))
    break;
  end
  example_code{end + 1} = help_lines{k}(6:end);
end
example_code = strjoin(example_code, "\n");
check(~isempty(regexp(example_code, '\<tarnel\(', 'once')), 'the example does not call tarnel:\n%s', example_code);

% Pasted into a session whose module is freshly loaded.
clear tarnel
try
  evalc(example_code);
catch err
  error('check:failed', 'the example of help tarnel fails when pasted: %s\n%s', err.message, example_code);
end

% It minimises within its bounds and reports the minimum it found.
check(exist('x', 'var') && exist('fx', 'var') && exist('record', 'var'), 'the example no longer makes x, fx, record');
check(isequal(size(x), [3 1]), 'x is %dx%d', rows(x), columns(x));
check(all(x >= lo & x <= hi), 'x = [%s] is outside the bounds', num2str(x'));
check(max(abs(x - [1; -2; 0.5])) < 0.1, 'x = [%s] is not near the minimum [1 -2 0.5]', num2str(x'));
check(abs(f(x) - fx) < 1e-12, 'fx = %g is not f(x) = %g', fx, f(x));
check(all(record(:, 2) <= record(:, 3)), 'reverse: column 2 must hold the smallest fitness');
check(fx < record(1, 2) / 10, 'the example did not improve: %g -> %g', record(1, 2), fx);

% "The same settings give the same run again": a second paste finds the same x (the example runs on
% the defaults, from generation 1, each time).
first_x = x;
first_generations = record(:, 1);
evalc(example_code);
check(isequal(x, first_x), 'the same settings gave another result: [%s], then [%s]', num2str(first_x'), num2str(x'));
check(record(1, 1) == 1 && first_generations(1) == 1, 'the example''s run does not start at generation 1: %d, then %d', ...
      first_generations(1), record(1, 1));

% The bounds are shown, and a user coming from ga is told where to go.
check(~isempty(strfind(help_text, '''lower_bounds''')) && ~isempty(strfind(example_code, 'lower_bounds')), ...
      'help tarnel does not show the bounds');
check(isempty(strfind(example_code, 'constrained')), 'the example still maps bounds by hand');
check(~isempty(regexpi(help_text, 'coming from ga', 'once')) && ~isempty(strfind(help_text, 'TARNEL_GA')), ...
      'help tarnel has no paragraph for ga users');

% What the help must tell: the direction, the seed, starting afresh, and where the parameters are.
check(~isempty(regexpi(help_text, 'maximis', 'once')), 'help tarnel does not say what is maximised');
check(~isempty(strfind(help_text, '''reverse''')), 'help tarnel does not say how to minimise');
check(~isempty(strfind(help_text, '''seed''')), 'help tarnel does not describe seed');
check(~isempty(regexpi(help_text, 'clear tarnel', 'once')), 'help tarnel does not say how to start afresh');
check(~isempty(strfind(help_text, 'docs/parameters.md')), 'help tarnel does not name docs/parameters.md');
source_dir = getenv('TARNEL_SOURCE_DIR');
check(~isempty(source_dir), 'TARNEL_SOURCE_DIR is not set');
check(exist(fullfile(source_dir, 'docs', 'parameters.md'), 'file') == 2, 'docs/parameters.md is missing from %s', source_dir);
% help tarnel_ga: its example runs as pasted in a session without the ga package (gaoptimset
% undefined), and it says what Octave's gaoptimset cannot set.
ga_help = help('tarnel_ga');
ga_lines = strsplit(ga_help, "\n");
start = find(~cellfun(@isempty, regexp(ga_lines, '^\s*Example\>', 'once')), 1);
check(~isempty(start), 'help tarnel_ga has no Example');
ga_code = {};
for k = start + 1:numel(ga_lines)
  if isempty(regexp(ga_lines{k}, '^     \s*\S', 'once'))
    break;
  end
  ga_code{end + 1} = ga_lines{k}(6:end);
end
ga_code = strjoin(ga_code, "\n");
check(~exist('gaoptimset'), 'the ga package is loaded: the paste would not show a missing gaoptimset');
clear x fval
try
  evalc(ga_code);
catch err
  error('check:failed', 'the example of help tarnel_ga fails when pasted: %s\n%s', err.message, ga_code);
end
check(exist('x', 'var') && exist('fval', 'var') && numel(x) == 2 && fval < 1, 'the tarnel_ga example gave fval %g', fval);
check(~isempty(strfind(ga_help, 'gaoptimset sets only')), 'help tarnel_ga does not say what gaoptimset cannot set');
for name = {'SelectionFcn', 'CrossoverFcn', 'MutationFcn', 'CreationFcn', 'FitnessScalingFcn', 'MaxGenerations', ...
            'IntCon', 'HybridFcn', 'UseParallel', 'PROBLEM'}
  check(~isempty(strfind(upper(ga_help), upper(name{1}))), 'help tarnel_ga does not mention %s', name{1});
end
disp('test_help passed');
